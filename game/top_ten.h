// The top-ten table in the file 'TP': entering the winner and showing the table.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void enterTopTen(Game& game);
void showTopTen(Game& game);
void enterAndShowTopTen(Game& game);

}  // namespace pf
