#include "game/round_loop.h"

#include "game/end_of_round.h"

namespace pf {

void playRound(Game& game) {
  // PLACEHOLDER until the round loop is built: a round that ends at once.
  endOfRound(game);
}

void drawMenuBar(Game&) {}
void noMoreLetters(Game&) {}

}  // namespace pf
