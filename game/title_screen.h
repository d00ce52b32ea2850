// SPDX-License-Identifier: MIT
// The title animation with the instructions offer.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

// The text the title animation writes over and over.
inline constexpr std::string_view kTitleText = "   PENTAFLASH    ";

// Clears both scores and the tie-breaker mode for a new game, runs the title
// animation until "y", "n" or "!" is pressed, and shows the instructions
// after "y". "!" ends the program at once with a black screen.
void titleScreen(Game& game);

// The colour of a burst for the draw r (0-3): magenta, blue, or black for
// the two other draws. No draw gives cyan.
int titleBurstColour(int r);

}  // namespace pf
