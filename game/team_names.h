// SPDX-License-Identifier: MIT
// Naming the two teams at the start of every game.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void enterTeamNames(Game& game);

}  // namespace pf
