// SPDX-License-Identifier: MIT
// Bytes to the terminal: what each kind of screen change sends, against the
// least its changed cells need and against what ncurses sends for it.
#pragma once

#include "played_games.h"

namespace pf::bench {

void addTerminalBytes(const StandardGame& g);
void addQuickTerminalBytes(const QuickGame& g);
// A quick game on each of xterm-256color, screen and linux: every kind of
// frame (the first, the title's writes, the round intro's, the deals, the
// claim screens, a repaint after a resize, the goodbye's passes) beside what
// ncurses sends for the same change on the same terminal type.
void bytesBesideCurses();

}  // namespace pf::bench
