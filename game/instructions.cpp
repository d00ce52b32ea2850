#include "game/instructions.h"


namespace pf {

void showInstructions(Game&) {}  // PLACEHOLDER
void instructionsCommand(Game&) {}  // PLACEHOLDER

}  // namespace pf
