// SPDX-License-Identifier: MIT
// The play-again question and the goodbye animation.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void showSpacedNamePattern(Game& game);
void askPlayAgain(Game& game);
// Returns when a key is waiting, leaving it unread.
void goodbyeScreen(Game& game);

}  // namespace pf
