#include "game/end_of_round.h"


namespace pf {

void endOfRound(Game& game) {
  // PLACEHOLDER: only the tie flag that the main flow relies on.
  game.state.tieFlag = game.state.teams[1].score == game.state.teams[2].score ? 'y' : 'n';
}

}  // namespace pf
