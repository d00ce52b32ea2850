// SPDX-License-Identifier: MIT
// The context every game operation works on: the one GameState, the console
// and the pacing the program was built with.
#pragma once

#include "console/console.h"
#include "game/pacing.h"
#include "game/state.h"

namespace pf {

struct Game {
  Game(Console& con, const PacingProfile& profile) : console(con), pacing(profile) {}

  GameState state;
  Console& console;
  const PacingProfile& pacing;
};

}  // namespace pf
