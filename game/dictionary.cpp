#include "game/dictionary.h"


namespace pf {

bool lookUpWord(Game&, std::string_view) { return false; }  // PLACEHOLDER
void addWord(Game&, std::string_view) {}  // PLACEHOLDER

}  // namespace pf
