// SPDX-License-Identifier: MIT
// The game's wait for a file that another program holds locked: pauses of
// the console, so the screen stays served, keys typed meanwhile wait for the
// game, and a stop (Ctrl-Z), a resize or a signal that ends the program is
// handled as in any other pause.
#pragma once

#include "console/console.h"
#include "files/lock_wait.h"

namespace pf {

class ConsoleLockWait : public LockWait {
 public:
  explicit ConsoleLockWait(Console& console) : console_(console) {}
  void pause(int ms) override { console_.delayMs(ms); }

 private:
  Console& console_;
};

}  // namespace pf
