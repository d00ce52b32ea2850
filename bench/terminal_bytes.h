// SPDX-License-Identifier: MIT
// Bytes to the terminal: what each kind of screen change sends, against the
// least its changed cells need. (Beside ncurses: whole_game_bytes.h.)
#pragma once

#include "played_games.h"

namespace pf::bench {

void addTerminalBytes(const StandardGame& g);
void addQuickTerminalBytes(const QuickGame& g);

}  // namespace pf::bench
