#include "game/main_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/auto_player.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

struct MainFlow : ::testing::TestWithParam<const PacingProfile*> {
  MainFlow() : sg(*GetParam()) {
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

TEST_P(MainFlow, QuitInRoundOneSkipsEverythingButTheGoodbye) {
  PlayerPlan plan;
  plan.duringRound = [](Game&) { return std::string("*"); };
  AutoPlayer player(sg, plan);
  std::string tpBefore = folder.read("TP");

  EXPECT_EQ(run(), 0) << player.logText();

  const GameState& s = sg.game.state;
  EXPECT_EQ(s.quitFlag, 'y');
  EXPECT_EQ(s.tieFlag, 'n');
  EXPECT_EQ(s.playAgain, 'N');
  EXPECT_EQ(s.roundNumber, 3);  // counted through without being played
  EXPECT_EQ(s.tieBreakerMode, 'y');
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
    if (game.state.tieBreakerMode == 'y' && roundsEnded >= 5) return std::string("*");
    ++roundsEnded;
    return std::string(">");
  };
  AutoPlayer player(sg, plan);

  EXPECT_EQ(run(), 0) << player.logText();

  const GameState& s = sg.game.state;
  EXPECT_EQ(roundsEnded, 5);  // three rounds and two tie-breakers ended by ">"
  EXPECT_EQ(count(player, "enter"), 6) << player.logText();  // six round intros
  EXPECT_EQ(s.roundNumber, 3);
  EXPECT_EQ(s.tieFlag, 'n');
  EXPECT_EQ(s.quitFlag, 'y');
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
  EXPECT_EQ(s.quitFlag, 'n');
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
  EXPECT_EQ(s.quitFlag, 'y');
  EXPECT_NE(folder.read("TP").find("BRAVO\r\n"), std::string::npos) << folder.read("TP");
}

INSTANTIATE_TEST_SUITE_P(BothPacings, MainFlow,
                         ::testing::Values(&PacingProfile::standard, &PacingProfile::quick),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace pf::test
