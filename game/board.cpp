#include "game/board.h"


namespace pf {

void resetRound(Game& game) {
  // PLACEHOLDER
  game.state.tenWordsFlag = 'n';
  game.state.letterPool = LetterDistribution;
  game.state.board = " ";
}
void showRemainingLetters(Game&) {}
void dealOneLetter(Game&) {}

}  // namespace pf
