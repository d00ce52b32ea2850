// SPDX-License-Identifier: MIT
// The end of a round: the tie flag, the ten-word bonus and the closing notices.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void endOfRound(Game& game);

}  // namespace pf
