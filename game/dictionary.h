// The dictionary file 'dictiona': the whole-file lookup and the addition of a word.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

bool lookUpWord(Game& game, std::string_view word);
void addWord(Game& game, std::string_view word);

}  // namespace pf
