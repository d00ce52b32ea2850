#include "game/title_screen.h"


namespace pf {

void titleScreen(Game& game) {
  // PLACEHOLDER: only the start values of a game.
  game.state.teams[1].score = 0;
  game.state.teams[2].score = 0;
  game.state.tieBreakerMode = 'n';
}

}  // namespace pf
