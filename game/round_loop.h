// One round: set-up, the deal passes, the command keys and the round's end.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void playRound(Game& game);
void drawMenuBar(Game& game);
void noMoreLetters(Game& game);

}  // namespace pf
