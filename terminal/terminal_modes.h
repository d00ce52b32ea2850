// SPDX-License-Identifier: MIT
// The line discipline's modes: the ones the program found, given back when
// it leaves or stops, and the ones it plays in.
#pragma once

#include <termios.h>

namespace pf {

class TerminalModes {
 public:
  // Keeps the modes the terminal has now as the ones to give back; false
  // when they cannot be read.
  bool keepFound();
  // The program's modes: each key as it is typed, not echoed, Enter as CR,
  // the signal keys (Ctrl-C, Ctrl-Z, Ctrl-\) still signals whose queued
  // input stays, and output sent as written (no CR added before LF).
  void enterProgramModes() const;
  // The modes as they were found.
  void restoreFound() const;
  // The modes found, or null when they could not be read.
  const termios* found() const { return foundValid_ ? &found_ : nullptr; }

 private:
  termios found_{};
  bool foundValid_ = false;
};

}  // namespace pf
