// SPDX-License-Identifier: MIT
// The letter pool and the board: a fresh pool each round, one random letter per deal, the board
// drawn in the centre box.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

// Fresh pool of all 100 letters, a board of one blank cell, no ten-word
// round yet; the current window is cleared in blue.
void resetRound(Game& game);
// The "Remaining letters:" box with the pool's length, then the centre box
// cleared in cyan and left current.
void showRemainingLetters(Game& game);
// Moves one random letter from the pool to the board (none when the pool is
// empty) and draws the whole board into the centre box. The standard pacing
// pauses inside, before the board's last cell is shown.
void dealOneLetter(Game& game);
// The standard pacing's pause inside a deal in the given round.
int standardDealPauseMs(int roundNumber);

}  // namespace pf
