// SPDX-License-Identifier: MIT
#include "game/state.h"

namespace pf {

// Resets the shared game record stage by stage; fields a step leaves out carry over.
void startRun(GameState& s) {
  s.playAgain = Flag::yes;
  s.teams[1].wordCount = 0;
  s.teams[2].wordCount = 0;
  s.tieFlag = Flag::no;
  s.quitFlag = Flag::no;
}

void startGame(GameState& s) {
  s.teams[1].score = 0;
  s.teams[2].score = 0;
  s.tieBreakerMode = Flag::no;
}

void startRound(GameState& s) {
  s.tenWordsFlag = Flag::no;
  s.letterPool = LetterDistribution;
  s.board = " ";
}

void startDealing(GameState& s) {
  s.teams[1].wordCount = 0;
  s.teams[2].wordCount = 0;
  // Goes up by 5 before each deal, so quick pacing first pauses 1495 ms.
  s.dealCounter = 0;
}

void startBonusRound(GameState& s) {
  s.bonusCorrect = 0;
  // bonusRound tests for exactly 3 strikes, so this must start lower.
  s.bonusStrikes = 0;
}

}  // namespace pf
