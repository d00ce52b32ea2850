#include "game/team_panels.h"


namespace pf {

void drawTeamPanel(Game&, Name) {}  // PLACEHOLDER
void roundIntro(Game&) {}  // PLACEHOLDER
void startRoundScreen(Game&) {}  // PLACEHOLDER
void continueRoundScreen(Game&) {}  // PLACEHOLDER

}  // namespace pf
