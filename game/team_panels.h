// SPDX-License-Identifier: MIT
// The team panels and the round interludes: the round intro and the continue screen.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

// The inside of the panel of the team with that name: name, rule, the
// round's words numbered, rule and score. Leaves the panel current, white
// on magenta, the cursor on its row 16. A name that is neither team's draws
// nothing.
void drawTeamPanel(Game& game, Name name);
// The round's banner and the stream of round (or tie-breaker) text in the
// centre box until Enter; then the round's word counts and dealCounter
// start from 0.
void roundIntro(Game& game);
// Both panels (still with the previous round's words), the centre frame and
// the round intro.
void startRoundScreen(Game& game);
// Rebuilds the round screen after the instructions or the top-ten table and
// waits for Enter.
void continueRoundScreen(Game& game);

// The cyan frames of both panels, each over its black shadow.
void drawPanelFrames(Game& game);

}  // namespace pf
