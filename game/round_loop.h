// SPDX-License-Identifier: MIT
// One round: set-up, the deal passes, the command keys and the round's end.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

// Plays one round; on return it is over and, unless it was quit, its
// end-of-round screens have run.
void playRound(Game& game);
// The command line on the bottom row, columns 1-79; leaves it current with
// the cursor in column 79 and black text on light grey.
void drawMenuBar(Game& game);
// A key read by the round as its command: the team keys "a" and "1" become
// "A", "l" and "0" become "L"; every other key stays as it is.
char foldCommandKey(int key);
// The notice that the round ends with the letters used up (or on "9").
void noMoreLetters(Game& game);

}  // namespace pf
