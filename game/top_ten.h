// SPDX-License-Identifier: MIT
// The top-ten table in the file 'TP': entering the winner and showing the table.
#pragma once

#include <string>
#include <string_view>

#include "game/data_files.h"
#include "game/game.h"

namespace pf {

// Enters the winning team with its score into "TP" at its place; the table
// keeps ten entries. The screen is shown first: another game's rewrite may
// hold the file a while.
void enterTopTen(Game& game);
// Shows the table read from the top-ten file under fileName and waits for
// Enter; the file is left as it was.
void showTopTen(Game& game, std::string_view fileName = kTopTenFile);
void enterAndShowTopTen(Game& game);

}  // namespace pf
