// The platform of a real terminal: ncursesw draws the screen, the keys are
// read and decoded here, SDL2 sounds the tones, and the clocks are the
// system's.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <utility>

#include "console/platform.h"
#include "console/screen.h"
#include "terminal/colour_map.h"
#include "terminal/deadline_timer.h"
#include "terminal/key_decoder.h"
#include "terminal/terminfo_writer.h"
#include "terminal/tone_player.h"

namespace pf {

// Thrown from a wait when a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) asks
// the program to end.
struct SignalEnd {
  int signal = 0;
};
// Thrown from a wait when the terminal is gone: its input has ended or hung
// up.
struct TerminalGone {};

class TerminalPlatform : public Platform {
 public:
  // The field's size; a smaller terminal shows a request for a larger one.
  static constexpr int kFieldWidth = Screen::kWidth;
  static constexpr int kFieldHeight = Screen::kHeight;
  // How long the rest of a key's sequence may take after its ESC; a lone
  // ESC is the Escape key once this has passed.
  static constexpr int kEscapeWaitMs = 25;
  // The longest poll of a wait where the deadline timer cannot be set.
  static constexpr uint64_t kLongestPollMs = 100;

  TerminalPlatform();
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Off: the audio library is never loaded nor the device opened, and every
  // tone is silent. Set before start().
  void setSound(bool on) { player_.setSound(on); }
  // Takes the signals and sets the terminal up on its normal screen; the
  // audio device opens in the background after the first frame. Throws
  // std::runtime_error when the terminal type is unknown.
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
  static constexpr uint64_t kForever = UINT64_MAX;

  // Waits until the deadline or, with forKey, until a key is decoded,
  // reading input and acting on signals meanwhile. While the terminal is
  // too small the program waits for it to grow.
  void wait(uint64_t deadlineMs, bool forKey);
  void readInput();
  void handleSignals();
  void suspend();
  // The program is halted while it is stopped or its window is too small;
  // the two may overlap, and their spans count once.
  void haltBegins();
  void haltEnds();
  // Reads the terminal's size and shows the field or the request to enlarge.
  void resize();
  void drawCell(int x, int y, const Cell& cell);
  void drawField(bool everything);
  // Draws the frame last presented, if it has not gone out yet.
  void drawPending();
  void drawSizeRequest(int cols, int rows);
  short pairFor(int fg, int bg);
  // Ends curses mode and leaves the cursor as asked.
  void leaveTerminal(CursorAtEnd cursor);
  void enterTerminal();
  void expectTonesOnce();

  bool active_ = false;
  bool unicode_ = true;
  bool defaultColoursOk_ = false;
  bool tooSmall_ = false;
  bool skipNextContinue_ = false;
  int halts_ = 0;  // halts under way
  uint64_t haltSince_ = 0;
  uint64_t haltedMs_ = 0;  // halts that have ended
  ColourDepth depth_ = ColourDepth::none;
  ColourTable colours_;
  // Draws the field where the terminal's description allows; curses
  // draws it otherwise (and always draws the request for a larger window).
  TerminfoWriter writer_;
  bool direct_ = false;
  std::map<std::pair<int, int>, short> pairs_;
  short nextPair_ = 1;

  Screen wanted_;  // the screen last presented
  Screen shown_;   // what the terminal now shows of it
  bool shownValid_ = false;
  bool framePending_ = false;  // presented while a key waited, not drawn yet

  KeyDecoder decoder_;
  uint64_t lastByteMs_ = 0;
  DeadlineTimer timer_;
  TonePlayer player_;
  bool tonesExpected_ = false;
  int hz_ = 0;
  std::mt19937 random_;
};

}  // namespace pf
