// SPDX-License-Identifier: MIT
#include "terminal/terminal_modes.h"

#include <unistd.h>

namespace pf {

bool TerminalModes::keepFound() {
  foundValid_ = ::tcgetattr(STDIN_FILENO, &found_) == 0;
  return foundValid_;
}

void TerminalModes::enterProgramModes() const {
  // Without the found modes there is nothing to build on or give back, so the terminal is left
  // alone.
  if (!foundValid_) return;
  termios modes = found_;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  // A read waits for one byte, with no timer; some systems keep the EOF and EOL characters in
  // these slots.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
}

void TerminalModes::restoreFound() const {
  // TCSADRAIN lets written output finish under the program's modes and, unlike TCSAFLUSH, keeps
  // unread input.
  if (foundValid_) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &found_);
}

}  // namespace pf
