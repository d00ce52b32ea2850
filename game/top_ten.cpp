#include "game/top_ten.h"


namespace pf {

void enterTopTen(Game&) {}  // PLACEHOLDER
void showTopTen(Game&) {}  // PLACEHOLDER
void enterAndShowTopTen(Game&) {}  // PLACEHOLDER

}  // namespace pf
