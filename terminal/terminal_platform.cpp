// SPDX-License-Identifier: MIT
#include "terminal/terminal_platform.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>

#include "files/visible_text.h"
#include "terminal/curses_display.h"
#include "terminal/deadline_timer.h"
#include "terminal/signal_watch.h"
#include "terminal/size_request.h"
#include "terminal/terminal_description.h"
#include "terminal/terminfo.h"
#include "terminal/terminfo_display.h"

namespace pf {

TerminalPlatform::TerminalPlatform() { randomize(); }

TerminalPlatform::~TerminalPlatform() { restore(); }

void TerminalPlatform::start() {
  watchSignals();
  unicode_ = localeIsUtf8();
  waits_.decodeUnicode(unicode_);
  modes_.keepFound();
  const char* term = std::getenv("TERM");
  std::string refusal =
      std::string("cannot use a terminal of type \"") + (term ? term : "") + "\": ";
  TerminalDescription description;
  try {
    description = loadTerminalDescription();
    measureWindow();
    if (description.writerSuits) {
      display_ = std::make_unique<TerminfoDisplay>(ColourTable(description.depth), unicode_,
                                                   description.defaultColours, cols_, rows_);
    } else {
      unloadTerminalDescription();
      display_ = std::make_unique<CursesDisplay>(unicode_, cols_, rows_);
    }
  } catch (const std::runtime_error& problem) {
    throw std::runtime_error(refusal + problem.what());
  }
  modes_.enterProgramModes();
  active_ = true;
  prepareEmergency();
  // Nothing is drawn until the first frame, which clears the terminal and
  // draws all of the field; a window too small asks to be larger at once.
  tooSmall_ = cols_ < kFieldWidth || rows_ < kFieldHeight;
  if (tooSmall_) {
    halts_.begin(nowMs());
    showWindow();
  }
}

void TerminalPlatform::restore(CursorAtEnd cursor) {
  cancelEmergencyTimer();
  player_.play(0);
  leaveTerminal(cursor);
  player_.close();  // before anything is printed: the closing silences standard error
}

void TerminalPlatform::leaveTerminal(CursorAtEnd cursor) {
  if (!active_) return;
  drawPending();
  active_ = false;
  // Answers still on their way would reach the shell as typed text.
  waits_.awaitReplies(nowMs() + kLongestReplyWaitMs);
  int row = std::min(kFieldHeight, rows_) - 1;
  int column = 0;
  if (cursor == CursorAtEnd::program) {
    row = std::clamp(wanted_.cursorRow(), 1, std::max(rows_, 1)) - 1;
    column = std::clamp(wanted_.cursorColumn(), 1, std::max(cols_, 1)) - 1;
  }
  display_->leave(std::max(row, 0), column, cursor == CursorAtEnd::belowField);
  modes_.restoreFound();
}

void TerminalPlatform::enterTerminal() {
  modes_.enterProgramModes();
  display_->resume();
  active_ = true;
  resize();
}

void TerminalPlatform::prepareEmergency() {
  // CAN first: it abandons any escape sequence the program was in the middle
  // of sending when the signal came. Then attributes off, default colours,
  // the cursor shown and put on a line of its own below the field.
  using terminfo::Str;
  std::string bytes = "\x18";
  bytes += terminfo::bytes(Str::exitAttributes);
  bytes += terminfo::bytes(Str::origPair);
  bytes += terminfo::bytes(Str::cursorNormal);
  bytes += terminfo::bytes(Str::cursorAddress, std::min(rows_, kFieldHeight) - 1, 0);
  bytes += "\r\n";
  prepareEmergencyRestore(bytes, modes_.found());
}

// --- drawing ---

bool TerminalPlatform::measureWindow() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  cols_ = size.ws_col;
  rows_ = size.ws_row;
  return true;
}

void TerminalPlatform::resize() {
  if (!active_) return;
  measureWindow();
  display_->resized(cols_, rows_);
  prepareEmergency();
  bool wasTooSmall = tooSmall_;
  tooSmall_ = cols_ < kFieldWidth || rows_ < kFieldHeight;
  if (tooSmall_ && !wasTooSmall) halts_.begin(nowMs());
  if (!tooSmall_ && wasTooSmall) halts_.end(nowMs());
  showWindow();
}

void TerminalPlatform::showWindow() {
  if (tooSmall_) {
    display_->drawSizeRequest(sizeRequestLines(cols_, rows_, kFieldWidth, kFieldHeight));
  } else {
    drawField(true);
  }
}

void TerminalPlatform::drawField(bool everything) {
  framePending_ = false;
  display_->drawField(wanted_, everything);
}

void TerminalPlatform::present(const Screen& screen) {
  wanted_ = screen;
  framePending_ = true;
  // With a key already waiting the program takes it at once and draws on: a
  // frame drawn now would be covered before anyone could see it. It goes out
  // before the program next waits, or leaves.
  if (!waits_.keyWaiting()) drawPending();
}

void TerminalPlatform::drawPending() {
  if (framePending_ && active_ && !tooSmall_) drawField(false);
  framePending_ = false;
  ringPendingBell();
}

void TerminalPlatform::ringPendingBell() {
  if (!bellPending_) return;
  bellPending_ = false;
  if (!active_) return;
  std::string bytes = terminfo::bytes(terminfo::Str::audibleBell);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// --- waiting, signals and halts ---

void TerminalPlatform::onReply(const TerminalReply& reply) {
  if (display_->heard(reply) && active_ && !tooSmall_) drawField(true);
}

uint64_t TerminalPlatform::nowMs() { return steadyMs(); }

void TerminalPlatform::wait(uint64_t deadlineMs, bool forKey) {
  expectTonesOnce();
  waits_.wait(deadlineMs, forKey);
}

void TerminalPlatform::onSignal(int sig) {
  if (isEndingSignal(sig)) throw SignalEnd{sig};
  if (sig == SIGTSTP) {
    suspend();
  } else if (sig == SIGCONT) {
    // Continued after a stop that did not come through suspend(): the
    // terminal may hold anything now.
    if (skipNextContinue_) {
      skipNextContinue_ = false;
    } else if (active_) {
      modes_.enterProgramModes();
      display_->resume();
      resize();
    }
  } else if (sig == SIGWINCH) {
    resize();
  }
}

uint64_t TerminalPlatform::haltedMs() { return halts_.haltedMs(nowMs()); }

void TerminalPlatform::suspend() {
  halts_.begin(nowMs());
  player_.play(0);
  player_.drain();  // the device takes silence before the process stops
  leaveTerminal(CursorAtEnd::belowField);
  skipNextContinue_ = true;
  stopProcess();
  enterTerminal();
  player_.play(hz_);
  halts_.end(nowMs());
}

bool TerminalPlatform::pollKey(int waitMs) {
  wait(nowMs() + static_cast<uint64_t>(std::max(waitMs, 0)), true);
  return waits_.keyWaiting();
}

KeyEvent TerminalPlatform::takeKey() {
  wait(WaitLoop::kForever, true);
  return waits_.takeKey();
}

void TerminalPlatform::sleepUntil(uint64_t deadlineMs) { wait(deadlineMs, false); }

// --- tones, time, random ---

// The first wait comes after the first frame: the audio library loads and
// the device opens then, on the player's thread, ahead of the first tone.
void TerminalPlatform::expectTonesOnce() {
  if (tonesExpected_) return;
  tonesExpected_ = true;
  player_.expect();
}

void TerminalPlatform::tone(int hz) {
  if (bell_ && hz > 0 && hz_ == 0) {
    bellPending_ = true;
    if (!framePending_) ringPendingBell();
  }
  hz_ = hz;
  player_.play(hz);
}

TimeOfDay TerminalPlatform::timeOfDay() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000 / 10)};
}

void TerminalPlatform::randomize() {
  random_.seed(
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

int TerminalPlatform::randomBelow(int n) {
  if (n <= 0) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(random_);
}

}  // namespace pf
