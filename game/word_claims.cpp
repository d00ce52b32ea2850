#include "game/word_claims.h"


namespace pf {

void claimWord(Game&) {}  // PLACEHOLDER
void validateWord(Game&, Line, std::string&, int) {}  // PLACEHOLDER
void upperCaseText(Line&) {}  // PLACEHOLDER
Word lowerCaseWord(std::string_view) { return {}; }  // PLACEHOLDER
void scoreWord(Game&, int, std::string_view) {}  // PLACEHOLDER

}  // namespace pf
