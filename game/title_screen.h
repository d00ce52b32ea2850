// The title animation with the instructions offer.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void titleScreen(Game& game);

}  // namespace pf
