// The letter pool and the board: a fresh pool each round, one random letter per deal, the board drawn in the centre box.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void resetRound(Game& game);
void showRemainingLetters(Game& game);
void dealOneLetter(Game& game);

}  // namespace pf
