// SPDX-License-Identifier: MIT
#include "game/state.h"

namespace pf {

// Each function resets only the fields of its own stage: scores last until startGame, while word
// counts survive startRound and drop to zero in startDealing.
void startRun(GameState& s) {
  s.playAgain = 'Y';
  s.teams[1].wordCount = 0;
  s.teams[2].wordCount = 0;
  s.tieFlag = 'n';
  s.quitFlag = 'n';
}

void startGame(GameState& s) {
  s.teams[1].score = 0;
  s.teams[2].score = 0;
  s.tieBreakerMode = 'n';
}

void startRound(GameState& s) {
  s.tenWordsFlag = 'n';
  s.letterPool = LetterDistribution;
  s.board = " ";
}

void startDealing(GameState& s) {
  // The foundWords entries stay behind; a count of 0 is enough to hide them.
  s.teams[1].wordCount = 0;
  s.teams[2].wordCount = 0;
  s.dealCounter = 0;
}

void startBonusRound(GameState& s) {
  s.bonusCorrect = 0;
  s.bonusStrikes = 0;
}

}  // namespace pf
