// SPDX-License-Identifier: MIT
// The platform of a real terminal: the field drawn with the terminal
// description's sequences (or by curses where the terminal needs it), the
// keys read and decoded, the tones sounded, and the system's clocks.
#pragma once

#include <cstdint>
#include <memory>

#include "console/platform.h"
#include "console/screen.h"
#include "sound/tone_player.h"
#include "terminal/display.h"
#include "terminal/halt_clock.h"
#include "terminal/random_source.h"
#include "terminal/terminal_modes.h"
#include "terminal/wait_loop.h"

namespace pf {

// Thrown from a wait when a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) asks
// the program to end.
struct SignalEnd {
  int signal = 0;
};

class TerminalPlatform : public Platform, private WaitHost {
 public:
  // The field's size; a smaller window shows a request for a larger one.
  static constexpr int kFieldWidth = Screen::kWidth;
  static constexpr int kFieldHeight = Screen::kHeight;
  // How long the end waits for the terminal's answers to the first
  // frame's questions (a terminal answers in a few milliseconds, or never).
  static constexpr uint64_t kLongestReplyWaitMs = 100;

  TerminalPlatform();
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Off: the audio library is never loaded nor the device opened, and every
  // tone is silent. Set before start().
  void setSound(bool on) { player_.setSound(on); }
  // On: each tone sequence (a tone after silence) also rings the terminal's
  // bell, sent with the frame that goes with it; tmux passes it on to every
  // terminal attached. Off, the terminal gets no byte of it.
  void setBell(bool on) { bell_ = on; }
  // Takes the signals and sets the terminal up on its normal screen; sends
  // nothing until the first frame (or the request for a larger window). The
  // audio device opens in the background after the first frame. Throws
  // std::runtime_error when the terminal type cannot show the field.
  void start();
  // Where restore leaves the terminal's cursor.
  enum class CursorAtEnd {
    // Where the program's own cursor stands on the screen last presented:
    // the program ended by itself, so what follows (its report, the shell's
    // prompt) comes there and nothing scrolls its last picture away.
    program,
    // At the start of the line below the field: the program was ended from
    // outside (a signal, a lost terminal) wherever it was.
    belowField,
  };
  // Silences the tone and gives the terminal back as it was found: every
  // mode, default colours, the cursor visible and placed as asked. Safe to
  // call more than once.
  void restore(CursorAtEnd cursor = CursorAtEnd::belowField);

  void present(const Screen& screen) override;
  bool pollKey(int waitMs) override;
  KeyEvent takeKey() override;
  uint64_t nowMs() override;
  void sleepUntil(uint64_t deadlineMs) override;
  uint64_t haltedMs() override;
  void tone(int hz) override;
  TimeOfDay timeOfDay() override;
  void randomize() override;
  int randomBelow(int n) override;

 private:
  // What the waits ask.
  void onSignal(int sig) override;
  void beforeSleep() override { drawPending(); }
  bool fieldHidden() const override { return tooSmall_; }
  void onReply(const TerminalReply& reply) override;
  bool awaitingReplies() const override { return display_ && display_->awaitingReplies(); }

  void wait(uint64_t deadlineMs, bool forKey);
  void suspend();
  // Reads the window's size; false when it cannot be read.
  bool measureWindow();
  // The window may have a new size: the field is drawn again whole, or the
  // request for a larger window shown.
  void resize();
  void showWindow();
  void drawField(bool everything);
  // Draws the frame last presented, if it has not gone out yet.
  void drawPending();
  void ringPendingBell();
  // Gives the terminal back, its cursor as asked.
  void leaveTerminal(CursorAtEnd cursor);
  void enterTerminal();
  // The last resort's bytes, for the window's present size.
  void prepareEmergency();
  void expectTonesOnce();

  bool active_ = false;
  bool unicode_ = true;
  bool tooSmall_ = false;
  bool skipNextContinue_ = false;
  int cols_ = kFieldWidth, rows_ = kFieldHeight;  // the window's size
  HaltClock halts_;
  TerminalModes modes_;
  std::unique_ptr<Display> display_;

  Screen wanted_;              // the screen last presented
  bool framePending_ = false;  // presented while a key waited, not drawn yet

  WaitLoop waits_{*this};
  TonePlayer player_;
  bool tonesExpected_ = false;
  int hz_ = 0;
  bool bell_ = false;
  bool bellPending_ = false;  // to go out after the frame being drawn
  RandomSource random_;
};

}  // namespace pf
