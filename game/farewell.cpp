#include "game/farewell.h"


namespace pf {

void showSpacedNamePattern(Game&) {}  // PLACEHOLDER
void askPlayAgain(Game& game) { game.state.playAgain = 'N'; }  // PLACEHOLDER
void goodbyeScreen(Game&) {}  // PLACEHOLDER

}  // namespace pf
