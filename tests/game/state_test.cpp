// SPDX-License-Identifier: MIT
// The steps that set the game's state anew when a run, a game, a round, its
// dealing or the bonus round starts: each sets what it owns and leaves every
// other field as it was (the panels of a new round still list the words of
// the round before, a new game keeps the team names until they are asked).
#include "game/state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "game/flag_letter.h"
#include "support/case_name.h"

namespace pf {
namespace {

// A state in which every field differs from every start value.
GameState stirred() {
  GameState s;
  s.roundNumber = 3;
  s.winningTeam = 2;
  s.playAgain = Flag::no;
  s.tieFlag = Flag::yes;
  s.quitFlag = Flag::yes;
  s.commandKey = 'L';
  s.tenWordsFlag = Flag::yes;
  s.tieBreakerMode = Flag::yes;
  for (int t : {1, 2}) {
    s.teams[t].foundWords[1] = "CRANE";
    s.teams[t].wordCount = static_cast<int16_t>(4 + t);
    s.teams[t].name = t == 1 ? "ANN" : "BOB";
    s.teams[t].score = static_cast<int16_t>(-20 * t);
  }
  s.letterPool = "QZ";
  s.board = "CR NE";
  s.dealCounter = 95;
  s.topTen.entries[1] = {"ACES", 300};
  s.bonusCorrect = 4;
  s.bonusStrikes = 2;
  return s;
}

// Every field, one per line, for a comparison that names what differs.
std::string fields(const GameState& s) {
  std::ostringstream out;
  out << "roundNumber " << s.roundNumber << "\nwinningTeam " << s.winningTeam << "\nplayAgain "
      << letterOf(s.playAgain) << "\ntieFlag " << letterOf(s.tieFlag) << "\nquitFlag "
      << letterOf(s.quitFlag) << "\ncommandKey " << s.commandKey << "\ntenWordsFlag "
      << letterOf(s.tenWordsFlag) << "\ntieBreakerMode " << letterOf(s.tieBreakerMode) << '\n';
  for (int t : {1, 2}) {
    const Team& team = s.teams[t];
    out << "team " << t << ": foundWords[1] " << team.foundWords[1].view() << ", wordCount "
        << team.wordCount << ", name " << team.name.view() << ", score " << team.score << '\n';
  }
  out << "letterPool " << s.letterPool.view() << "\nboard '" << s.board.view() << "'\ndealCounter "
      << s.dealCounter << "\ntopTen[1] " << s.topTen.entries[1].name.view() << ' '
      << s.topTen.entries[1].score << "\nbonusCorrect " << s.bonusCorrect << "\nbonusStrikes "
      << s.bonusStrikes << '\n';
  return out.str();
}

struct StartCase {
  const char* name;
  void (*step)(GameState&);
  void (*expect)(GameState&);  // what the step changes in a stirred state
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartSteps : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartSteps, SetWhatTheyOwnAndNothingElse) {
  const StartCase& c = GetParam();
  GameState actual = stirred();
  c.step(actual);
  GameState expected = stirred();
  c.expect(expected);
  EXPECT_EQ(fields(actual), fields(expected));
}

INSTANTIATE_TEST_SUITE_P(Steps, StartSteps,
                         ::testing::Values(StartCase{"Run", startRun,
                                                     [](GameState& s) {
                                                       s.playAgain = Flag::yes;
                                                       s.teams[1].wordCount = 0;
                                                       s.teams[2].wordCount = 0;
                                                       s.tieFlag = Flag::no;
                                                       s.quitFlag = Flag::no;
                                                     }},
                                           StartCase{"Game", startGame,
                                                     [](GameState& s) {
                                                       s.teams[1].score = 0;
                                                       s.teams[2].score = 0;
                                                       s.tieBreakerMode = Flag::no;
                                                     }},
                                           StartCase{"Round", startRound,
                                                     [](GameState& s) {
                                                       s.tenWordsFlag = Flag::no;
                                                       s.letterPool = LetterDistribution;
                                                       s.board = " ";
                                                     }},
                                           StartCase{"Dealing", startDealing,
                                                     [](GameState& s) {
                                                       s.teams[1].wordCount = 0;
                                                       s.teams[2].wordCount = 0;
                                                       s.dealCounter = 0;
                                                     }},
                                           StartCase{"BonusRound", startBonusRound,
                                                     [](GameState& s) {
                                                       s.bonusCorrect = 0;
                                                       s.bonusStrikes = 0;
                                                     }}),
                         test::PrintedName{});

}  // namespace
}  // namespace pf
