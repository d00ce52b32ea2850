// SPDX-License-Identifier: MIT
// The one seam between the programs and the world: presenting a Screen,
// keys, time, tones and the random source. The terminal implements it for
// play, the simulation for tests.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace pf {

// A key as the game sees it: a character, or ch == 0 with the PC scan code
// of a key that has no character (F1-F10, arrows, Home, End, ...).
struct KeyEvent {
  uint8_t ch = 0;
  uint8_t scan = 0;

  bool operator==(const KeyEvent&) const = default;
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Shows the screen as it now stands (one minimal update).
  virtual void present(const Screen& screen) = 0;
  // True when a key is waiting, after waiting at most waitMs for one.
  // Consumes nothing.
  virtual bool pollKey(int waitMs) = 0;
  // Waits for a key and takes it.
  virtual KeyEvent takeKey() = 0;

  // A monotonic clock in milliseconds, and a pause to an absolute deadline
  // on it. Keys that arrive meanwhile stay waiting.
  virtual uint64_t nowMs() = 0;
  virtual void sleepUntil(uint64_t deadlineMs) = 0;
  // How long the program has been halted so far, on the clock of nowMs:
  // stopped (Ctrl-Z until fg) or waiting for a window large enough. The
  // game stands still meanwhile, so a pause does not count that time.
  virtual uint64_t haltedMs() = 0;

  // Starts a square-wave tone of hz hertz, replacing the one sounding;
  // 0 silences the speaker.
  virtual void tone(int hz) = 0;

  virtual TimeOfDay timeOfDay() = 0;

  // Seeds the random source from the clock; a uniform draw from 0 to n-1
  // (0 when n is 0).
  virtual void randomize() = 0;
  virtual int randomBelow(int n) = 0;
};

}  // namespace pf
