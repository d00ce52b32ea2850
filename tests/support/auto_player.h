// SPDX-License-Identifier: MIT
// A scripted player for whole simulated games: whenever the game waits for
// a key that no test scheduled, it reads the screen, recognises the question
// and answers it as its plan says.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/sim_game.h"

namespace pf::test {

struct PlayerPlan {
  bool wantInstructions = false;
  std::string team1 = "ALPHA";
  std::string team2 = "BRAVO";
  // Called once per deal pass while letters are dealt (whenever the game
  // polls the keyboard between deals); returns the keys to press, or "" to
  // let dealing go on. It sees the game, so it can read the board.
  std::function<std::string(Game&)> duringRound;
  // The word typed at "ENTER WORD" (given the claiming team's board).
  std::function<std::string(Game&)> claimedWord = [](Game&) { return std::string("zzzzz"); };
  char addToDictionary = 'N';
  std::function<std::string(Game&)> bonusAnswer = [](Game&) { return std::string("wrong"); };
  char playAgain = 'N';
  // How long (in virtual time) the player takes to answer, so that what a
  // screen shows while it waits is seen running; 0 answers at once.
  uint64_t answerAfterMs = 0;
};

// Five different letters that stand on the board, in board order, or ""
// when there are not five.
std::string fiveDifferentBoardLetters(const Game& game);

// What a plan of everything a game shows has led to so far.
struct EverythingSeen {
  bool rejected = false;  // a word claimed and not in the dictionary
  bool claimed = false;   // a word of the board's letters claimed (and added)
};
// A plan that leads a game through everything it shows: the instructions,
// a word rejected, a word claimed and added to the dictionary, the rounds
// ended early, the bonus round, the top ten, the play-again question and
// the goodbye, each screen left standing a while before it is answered.
PlayerPlan everythingPlan(const std::shared_ptr<EverythingSeen>& seen);

class AutoPlayer {
 public:
  AutoPlayer(SimGame& sg, PlayerPlan plan);
  // Every answer given, in order, as "<screen>:<keys>", for test messages.
  const std::vector<std::string>& log() const { return log_; }
  std::string logText() const;

 private:
  void answer(SimulatedPlatform& sim);
  bool showing(std::string_view text) const;

  SimGame& sg_;
  PlayerPlan plan_;
  std::vector<std::string> log_;
  int lastDealPassFrame_ = -1;
};

}  // namespace pf::test
