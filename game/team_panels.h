// The team panels and the round interludes: the round intro and the continue screen.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void drawTeamPanel(Game& game, Name name);
void roundIntro(Game& game);
void startRoundScreen(Game& game);
void continueRoundScreen(Game& game);

}  // namespace pf
