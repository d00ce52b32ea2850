// SPDX-License-Identifier: MIT
#include "game/main_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "game/flag_letter.h"
#include "support/auto_player.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

// A run of gameMain in a folder of its own: a small dictionary, the
// delivered word list and a full top-ten table.
struct FlowRun {
  explicit FlowRun(const PacingProfile& pacing) : sg(pacing) {
    folder.write("dictiona", crlf({"crane", "bread"}));
    folder.copyDataFile("WORDS");
    folder.write("TP",
                 crlf({"ACES",  "300", "BEES", "200", "CATS", "100", "DOGS", "90", "EELS", "80",
                       "FOXES", "70",  "GNUS", "60",  "HENS", "50",  "IBIS", "40", "JAYS", "30"}));
    sg.sim.limitMs = 6ull * 3600 * 1000;
  }

  // The exit status; a game that stalls fails with the screen it stalled on.
  int run() {
    try {
      return exitStatusOf([&] { gameMain(sg.game); });
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << sg.picture();
      return -2;
    }
  }
  static int count(const AutoPlayer& player, const std::string& what) {
    return static_cast<int>(
        std::count_if(player.log().begin(), player.log().end(),
                      [&](const std::string& e) { return e.rfind(what, 0) == 0; }));
  }

  TempFolder folder;
  SimGame sg;
};

struct MainFlow : ::testing::TestWithParam<const PacingProfile*>, FlowRun {
  MainFlow() : FlowRun(*GetParam()) {}
};

TEST_P(MainFlow, QuitInRoundOneSkipsEverythingButTheGoodbye) {
  PlayerPlan plan;
  plan.duringRound = [](Game&) { return std::string("*"); };
  AutoPlayer player(sg, plan);
  std::string tpBefore = folder.read("TP");

  EXPECT_EQ(run(), 0) << player.logText();

  const GameState& s = sg.game.state;
  EXPECT_EQ(s.quitFlag, Flag::yes);
  EXPECT_EQ(s.tieFlag, Flag::no);
  EXPECT_EQ(s.playAgain, Flag::no);
  EXPECT_EQ(s.roundNumber, 3);  // counted through without being played
  EXPECT_EQ(s.tieBreakerMode, Flag::yes);
  EXPECT_EQ(count(player, "enter"), 1) << player.logText();  // one round intro only
  EXPECT_EQ(count(player, "bonus"), 0);
  EXPECT_EQ(count(player, "topten"), 0);
  EXPECT_EQ(count(player, "again"), 0);
  EXPECT_EQ(count(player, "goodbye"), 1);
  EXPECT_EQ(folder.read("TP"), tpBefore);
  // The run ends on a cleared black screen.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(sg.cell(x, y).ch, ' ') << sg.picture();
      ASSERT_EQ(sg.cell(x, y).attr.bg, 0) << sg.picture();
    }
}

TEST_P(MainFlow, LevelScoresAfterRoundThreeLeadToTieBreakersUntilTheQuit) {
  // Nobody scores: every round ends with ">" and stays level, so tie-breaker
  // rounds follow one another until the quit command.
  int roundsEnded = 0;
  PlayerPlan plan;
  plan.duringRound = [&](Game& game) {
    if (game.state.tieBreakerMode == Flag::yes && roundsEnded >= 5) return std::string("*");
    ++roundsEnded;
    return std::string(">");
  };
  AutoPlayer player(sg, plan);

  EXPECT_EQ(run(), 0) << player.logText();

  const GameState& s = sg.game.state;
  EXPECT_EQ(roundsEnded, 5);  // three rounds and two tie-breakers ended by ">"
  EXPECT_EQ(count(player, "enter"), 6) << player.logText();  // six round intros
  EXPECT_EQ(s.roundNumber, 3);
  EXPECT_EQ(s.tieFlag, Flag::no);
  EXPECT_EQ(s.quitFlag, Flag::yes);
  EXPECT_EQ(count(player, "bonus"), 0);
  EXPECT_EQ(count(player, "goodbye"), 1);
}

// Team 1 claims one word of five board letters in the first round it can
// and has it added; every other round pass ends the round with ">".
PlayerPlan oneClaimThenEndRounds(bool& claimed, char team = 'a') {
  PlayerPlan plan;
  plan.addToDictionary = 'Y';
  plan.claimedWord = [](Game& game) { return fiveDifferentBoardLetters(game); };
  plan.duringRound = [&claimed, team](Game& game) {
    if (!claimed) {
      if (fiveDifferentBoardLetters(game).empty()) return std::string();
      claimed = true;
      return std::string(1, team);
    }
    return std::string(">");
  };
  return plan;
}

TEST_P(MainFlow, AWinnerPlaysTheBonusRoundEntersTheTableAndIsAskedToPlayAgain) {
  bool claimed = false;
  AutoPlayer player(sg, oneClaimThenEndRounds(claimed));

  EXPECT_EQ(run(), 0) << player.logText();

  const GameState& s = sg.game.state;
  EXPECT_EQ(s.quitFlag, Flag::no);
  EXPECT_EQ(s.winningTeam, 1);
  EXPECT_GT(s.teams[1].score, 0);
  EXPECT_EQ(s.teams[2].score, 0);
  EXPECT_EQ(count(player, "enter"), 3) << player.logText();  // no tie-breaker
  EXPECT_EQ(count(player, "bonus"), 1);
  EXPECT_EQ(count(player, "topten"), 1);
  EXPECT_EQ(count(player, "again"), 1);
  EXPECT_EQ(count(player, "goodbye"), 1);
  EXPECT_NE(folder.read("TP").find("ALPHA\r\n"), std::string::npos) << folder.read("TP");
}

TEST_P(MainFlow, PlayAgainStartsAFreshGameFromTheTitle) {
  bool claimed = false;
  PlayerPlan plan = oneClaimThenEndRounds(claimed, 'l');
  plan.playAgain = 'Y';
  AutoPlayer* self = nullptr;
  auto firstGame = plan.duringRound;
  plan.duringRound = [&](Game& game) {
    // In the second game, quit at once.
    if (count(*self, "title") == 2) return std::string("*");
    return firstGame(game);
  };
  AutoPlayer player(sg, plan);
  self = &player;

  EXPECT_EQ(run(), 0) << player.logText();

  const GameState& s = sg.game.state;
  EXPECT_EQ(count(player, "title"), 2) << player.logText();
  EXPECT_EQ(count(player, "bonus"), 1);
  EXPECT_EQ(count(player, "again"), 1);
  EXPECT_EQ(s.winningTeam, 2);     // from the first game
  EXPECT_EQ(s.teams[2].score, 0);  // the second game started at 0
  EXPECT_EQ(s.quitFlag, Flag::yes);
  EXPECT_NE(folder.read("TP").find("BRAVO\r\n"), std::string::npos) << folder.read("TP");
}

// A failed file operation ends the run with the screen as it stood when it
// failed, also what was drawn after the last wait: the program goes through
// Console::run, as on the terminal, and the last frame it presented is what
// the terminal would keep.
struct Failure {
  const char* name;
  const char* missing;
  std::function<std::string(Game&)> duringRound;
  const char* shown;  // text of the last frame
};

const Failure kFailures[] = {
    // The table's frame stands when its file will not open.
    {"TopTenCommandWithoutItsFile", "TP", [](Game&) { return std::string("$"); }, " TOP TEN "},
    // A claim of five board letters reaches the dictionary.
    {"ClaimWithoutTheDictionary", "dictiona",
     [](Game& game) { return fiveDifferentBoardLetters(game).empty() ? "" : std::string("a"); },
     "CHECKING DICTIONARY"},
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

struct FailureFrames : ::testing::TestWithParam<std::tuple<const PacingProfile*, Failure>>,
                       FlowRun {
  FailureFrames() : FlowRun(*std::get<0>(GetParam())) {}
};

TEST_P(FailureFrames, LeaveTheScreenAsItStood) {
  const Failure& f = std::get<1>(GetParam());
  std::filesystem::remove(folder.path() / f.missing);
  PlayerPlan plan;
  plan.duringRound = f.duringRound;
  plan.claimedWord = [](Game& game) { return fiveDifferentBoardLetters(game); };
  AutoPlayer player(sg, plan);

  EXPECT_EQ(exitStatusOf([&] { sg.console.run([&] { gameMain(sg.game); }); }), 2)
      << player.logText();

  const Screen& shown = sg.sim.lastFrame();
  EXPECT_NE(shown.picture().find(f.shown), std::string::npos) << shown.picture();
  EXPECT_EQ(shown, sg.screen()) << "shown:\n" << shown.picture() << "in memory:\n" << sg.picture();
}

// One scripted claim: the team's key and the word typed. A text that is not
// five letters long is rejected at once and costs 5 points times the round.
struct Claim {
  char key;
  std::string word;
};
const Claim kMiss{'a', "x"};  // team 1 loses 15 points in round 3 or a tie-breaker

// Ten words of five different one-point letters: 15 points each in round 3
// or a tie-breaker, and together no more of any letter than a round deals.
std::vector<Claim> tenTeamOneWords() {
  std::vector<Claim> claims;
  for (const char* word :
       {"STONE", "TRAIN", "OUTER", "AROSE", "UNITE", "RAISE", "IRATE", "NOISE", "INURE", "ATONE"})
    claims.push_back({'a', word});
  return claims;
}

// n misses of team 1, then its ten words: 15 n points lost, 150 won, and the
// round ends on the tenth word with its 30-point bonus.
std::vector<Claim> missesThenTenWords(int n) {
  std::vector<Claim> claims(n, kMiss);
  for (const Claim& word : tenTeamOneWords()) claims.push_back(word);
  return claims;
}

// Plays the claims of each round in turn (round intros counted, so the
// fourth is the first tie-breaker): a claim is made once its word's letters
// are all on the board; a round whose claims are done is ended with ">".
// A round beyond the script quits the game, so a tie-breaker too many ends
// it early instead of running on.
class ClaimScript {
 public:
  explicit ClaimScript(std::vector<std::vector<Claim>> rounds) : rounds_(std::move(rounds)) {}

  PlayerPlan plan(AutoPlayer*& player) {
    PlayerPlan plan;
    plan.addToDictionary = 'Y';
    plan.claimedWord = [this](Game&) { return typed_; };
    plan.duringRound = [this, &player](Game& game) {
      size_t round = static_cast<size_t>(FlowRun::count(*player, "enter"));
      if (round != round_) {
        round_ = round;
        next_ = 0;
      }
      if (round > rounds_.size()) return std::string("*");
      const std::vector<Claim>& claims = rounds_[round - 1];
      if (next_ == claims.size()) return std::string(">");
      const Claim& claim = claims[next_];
      if (claim.word.size() == 5) {
        for (char letter : claim.word)
          if (game.state.board.view().find(letter) == std::string_view::npos) return std::string();
      }
      ++next_;
      typed_ = claim.word;
      return std::string(1, claim.key);
    };
    return plan;
  }

 private:
  std::vector<std::vector<Claim>> rounds_;
  size_t round_ = 0;
  size_t next_ = 0;
  std::string typed_;
};

// The tie rules between round 3 and the bonus round: round 3's own end
// judges the scores before its ten-word bonus, the main flow compares them
// once more after it (only ever setting the tie), and a tie-breaker's end
// alone decides whether another follows.
struct TieCase {
  const char* name;
  std::vector<std::vector<Claim>> rounds;
  int roundsPlayed;  // three, then the tie-breakers
  int score1, score2;
  int winningTeam;
};

const TieCase kTieCases[] = {
    // Level at 0 when round 3 ends; its bonus then puts team 1 30 ahead.
    // The tie its end saw stands: one tie-breaker, in which nobody scores.
    {"RoundThreesBonusSeparatesLevelScores", {{}, {}, missesThenTenWords(10), {}}, 4, 30, 0, 1},
    // Team 1 is 30 behind when round 3 ends and its bonus levels the
    // scores: the main flow's comparison calls one tie-breaker, which team
    // 2 wins with one word.
    {"RoundThreesBonusLevelsTheScores",
     {{}, {}, missesThenTenWords(12), {{'l', "STONE"}}},
     4,
     0,
     15,
     2},
    // Rounds 1-3 end level at 0; in the tie-breaker team 1 is 30 behind at
    // its end and its bonus levels the scores. That end saw no tie, so no
    // tie-breaker follows, and level scores send team 2 to the bonus round.
    {"ATieBreakersBonusLevelsTheScores", {{}, {}, {}, missesThenTenWords(12)}, 4, 0, 0, 2},
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

struct TieRules : ::testing::TestWithParam<std::tuple<const PacingProfile*, TieCase>>, FlowRun {
  TieRules() : FlowRun(*std::get<0>(GetParam())) {}
};

TEST_P(TieRules, DecideTheTieBreakersAndTheBonusRoundsTeam) {
  const TieCase& c = std::get<1>(GetParam());
  ClaimScript script(c.rounds);
  AutoPlayer* self = nullptr;
  AutoPlayer player(sg, script.plan(self));
  self = &player;

  EXPECT_EQ(run(), 0) << player.logText();

  const GameState& s = sg.game.state;
  EXPECT_EQ(count(player, "enter"), c.roundsPlayed) << player.logText();
  EXPECT_EQ(s.quitFlag, Flag::no) << "a tie-breaker too many was played\n" << player.logText();
  EXPECT_EQ(s.teams[1].score, c.score1);
  EXPECT_EQ(s.teams[2].score, c.score2);
  EXPECT_EQ(count(player, "bonus"), 1);
  EXPECT_EQ(s.winningTeam, c.winningTeam);
}

INSTANTIATE_TEST_SUITE_P(BothPacings, MainFlow,
                         ::testing::Values(&PacingProfile::standard, &PacingProfile::quick),
                         [](const auto& instance) { return std::string(instance.param->name); });

// Each case under both pacings, named "<case>_<pacing>".
const auto kBothPacings = ::testing::Values(&PacingProfile::standard, &PacingProfile::quick);
const auto caseAndPacing = [](const auto& instance) {
  return std::string(std::get<1>(instance.param).name) + "_" + std::get<0>(instance.param)->name;
};

INSTANTIATE_TEST_SUITE_P(Cases, FailureFrames,
                         ::testing::Combine(kBothPacings, ::testing::ValuesIn(kFailures)),
                         caseAndPacing);

INSTANTIATE_TEST_SUITE_P(Cases, TieRules,
                         ::testing::Combine(kBothPacings, ::testing::ValuesIn(kTieCases)),
                         caseAndPacing);

}  // namespace
}  // namespace pf::test
