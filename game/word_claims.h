// Word claims: the entry screen, the four tests, scoring and the board's used letters.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void claimWord(Game& game);
// verdict is "yes" on entry and becomes "no" when the word is rejected.
void validateWord(Game& game, Line word, std::string& verdict, int team);
void upperCaseText(Line& text);
Word lowerCaseWord(std::string_view word);
void scoreWord(Game& game, int team, std::string_view word);

}  // namespace pf
