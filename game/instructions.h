// SPDX-License-Identifier: MIT
// The two instruction pages, shown from the title and by the round's '?' key.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void showInstructions(Game& game);
void instructionsCommand(Game& game);

}  // namespace pf
