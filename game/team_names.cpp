#include "game/team_names.h"


namespace pf {

void enterTeamNames(Game& game) {
  // PLACEHOLDER: two different names.
  game.state.teams[1].name = "TEAM 1";
  game.state.teams[2].name = "TEAM 2";
}

}  // namespace pf
