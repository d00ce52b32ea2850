// SPDX-License-Identifier: MIT
// The program's main flow: start values, the loop of games, the goodbye and the exit.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void initGame(Game& game);
// Does not return: ends through endProgram(0).
[[noreturn]] void gameMain(Game& game);

}  // namespace pf
