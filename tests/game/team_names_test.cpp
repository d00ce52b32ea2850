// SPDX-License-Identifier: MIT
#include "game/team_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/kit.h"
#include "support/key_script.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::KeyScript;
using test::SimGame;

// The rule is as wide as the centre window, columns 30 to 50. The cast is there because 223 is
// beyond the range of a signed char.
const std::string kRule(21, static_cast<char>(223));

// The 21-column centre window, row y of the screen.
std::string centreRow(const Screen& s, int y) { return s.rowText(y, 30, 50); }
// Brings the text to the full 21 columns, because centreRow returns the whole row with its
// trailing blanks. Longer text would be cut without notice, so expected strings must fit.
std::string padded(std::string text) {
  text.resize(21, ' ');
  return text;
}

// Plays the whole naming dialogue in its constructor, so a test looks only at what is left
// afterwards. frame(i) is the screen as it stood when answer i, counted from 0, was about to be
// typed: frame(0) shows the first prompt still empty, frame(1) already holds the first name. sg
// must stay declared before keys, which is built on sg.sim.
struct NamesRun {
  SimGame sg;
  KeyScript keys;
  explicit NamesRun(std::vector<std::string> answers) : keys(sg.sim, std::move(answers)) {
    resetScreen(sg.console);
    enterTeamNames(sg.game);
  }
  const Screen& frame(size_t i) const { return keys.frames().at(i); }
};

TEST(TeamNames, TwoDifferentNamesAreConfirmedWithY) {
  NamesRun run({"RED\r", "BLUE\r", "Y"});
  EXPECT_EQ(run.sg.game.state.teams[1].name.str(), "RED");
  EXPECT_EQ(run.sg.game.state.teams[2].name.str(), "BLUE");
  EXPECT_TRUE(run.sg.sim.toneChanges().empty());
  // All three answers were used, so the dialogue asked for each of them before it returned.
  EXPECT_EQ(run.keys.answersTyped(), 3u);
}

TEST(TeamNames, PromptsWrapInTheCentreFrame) {
  NamesRun run({"RED\r", "BLUE\r", "y"});
  const Screen& first = run.frame(0);
  // The first 21 characters of the prompt fill the row exactly, so the space before "TEAM" opens
  // the next one. " TEAM 1>" then takes columns 30 to 37, which puts the "T" in column 31 and the
  // cursor in column 38.
  EXPECT_EQ(centreRow(first, 12), "PLEASE ENTER NAME FOR") << first.picture();
  EXPECT_EQ(centreRow(first, 13), padded(" TEAM 1>")) << first.picture();
  EXPECT_EQ(first.cell(31, 13).attr.fg, 5);
  EXPECT_EQ(first.cell(31, 13).attr.bg, 3);
  EXPECT_EQ(first.cursorRow(), 13);
  EXPECT_EQ(first.cursorColumn(), 38);

  // The second prompt scrolls the window: team 1's prompt moves up a row.
  const Screen& second = run.frame(1);
  EXPECT_EQ(centreRow(second, 11), "PLEASE ENTER NAME FOR") << second.picture();
  EXPECT_EQ(centreRow(second, 12), padded(" TEAM 1>RED")) << second.picture();
  EXPECT_EQ(second.cell(38, 12).attr.fg, 15);  // the typed name, echoed in white
  EXPECT_EQ(centreRow(second, 16), "PLEASE ENTER NAME FOR") << second.picture();
  EXPECT_EQ(centreRow(second, 17), padded(" TEAM 2>")) << second.picture();
}

TEST(TeamNames, TheFrameHasItsShiftedShadow) {
  NamesRun run({"RED\r", "BLUE\r", "Y"});
  const Screen& s = run.frame(0);
  struct Expect {
    int x, y, bg;
  };
  // Most points come in pairs on either side of an edge. The border's corners are at (28,6) and
  // (52,19); the shadow is found at (53,7) but not at (53,6), and at (30,20) but not at (29,20),
  // so it starts one row lower and two columns further right than the frame.
  for (Expect e : {Expect{28, 6, 6}, Expect{52, 19, 6}, Expect{28, 19, 6}, Expect{29, 7, 3},
                   Expect{51, 18, 3}, Expect{30, 8, 3}, Expect{53, 7, 0}, Expect{53, 20, 0},
                   Expect{30, 20, 0}, Expect{29, 20, 1}, Expect{53, 6, 1}, Expect{27, 6, 1}})
    EXPECT_EQ(s.cell(e.x, e.y).attr.bg, e.bg) << e.x << "," << e.y << "\n" << s.picture();
  EXPECT_EQ(s.window(), (Window{30, 8, 50, 17}));
}

TEST(TeamNames, TheSummaryShowsBothNamesBetweenRules) {
  NamesRun run({"RED\r", "BLUE\r", "Y"});
  const Screen& s = run.frame(2);
  // One entry for each window row, from screen row 8 down: nullptr stands for a rule and "" for a
  // blank row. The rules are therefore expected on rows 8 and 13.
  const char* want[10] = {nullptr, "", "TEAM 1:RED", "TEAM 2:BLUE",         "", nullptr,
                          "",      "", "",           "ARE YOU SURE? (Y/N)>"};
  for (int row = 0; row < 10; ++row) {
    std::string expected = want[row] ? padded(want[row]) : kRule;
    EXPECT_EQ(centreRow(s, 8 + row), expected) << "window row " << row + 1 << "\n" << s.picture();
  }
  EXPECT_EQ(s.cell(30, 8).attr.fg, 15);
  EXPECT_EQ(s.cell(30, 10).attr.fg, 15);
  EXPECT_EQ(s.cell(30, 17).attr.fg, 5);
  // The question has 20 characters, so its ">" is in column 49 and column 50 stays blank.
  EXPECT_EQ(s.cell(49, 17).attr.bg, 3);
}

struct EqualCase {
  const char* first;
  const char* second;
};

TEST(TeamNames, EqualNamesBuzzAndAreAskedAgainWithTheNotice) {
  // Two empty names count as equal, and so do TEAMALPHA1 and TEAMALPHA2, since both are cut to
  // TEAMALPH before they are compared.
  for (EqualCase c : {EqualCase{"SAME", "SAME"}, EqualCase{"", ""},
                      EqualCase{"TEAMALPHA1", "TEAMALPHA2"}, EqualCase{"ab cd", "ab cd"}}) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    NamesRun run(
        {std::string(c.first) + "\r", std::string(c.second) + "\r", "Ann\r", "Bob\r", "Y"});
    ASSERT_EQ(run.keys.answersTyped(), 5u);
    // The buzz starts at the moment the second name is typed, with no delay on the virtual clock.
    // The next prompt waits for its answer 3000 later, once the tone is over.
    uint64_t buzzAt = run.keys.times()[1];
    EXPECT_EQ(run.sg.sim.toneSpans(), (std::vector<ToneSpan>{{buzzAt, 3000, 100}}));
    EXPECT_TRUE(run.sg.sim.silent());
    EXPECT_EQ(run.keys.times()[2], buzzAt + 3000);

    const Screen& again = run.frame(2);
    EXPECT_EQ(centreRow(again, 12), "The teams must have  ") << again.picture();
    EXPECT_EQ(centreRow(again, 13), padded(" DIFFERENT names!")) << again.picture();
    EXPECT_EQ(centreRow(again, 15), "PLEASE ENTER NAME FOR") << again.picture();
    EXPECT_EQ(centreRow(again, 16), padded(" TEAM 1>")) << again.picture();
    EXPECT_EQ(again.cell(31, 13).attr.fg, 5);

    // The notice stands one row lower than in the frame before. Scrolling moves text only upwards,
    // so it has been written anew for team 2's prompt.
    const Screen& second = run.frame(3);
    EXPECT_EQ(centreRow(second, 13), "The teams must have  ") << second.picture();
    EXPECT_EQ(centreRow(second, 14), padded(" DIFFERENT names!")) << second.picture();
    EXPECT_EQ(centreRow(second, 17), padded(" TEAM 2>")) << second.picture();

    EXPECT_EQ(centreRow(run.frame(4), 17), padded("ARE YOU SURE? (Y/N)>"));
    EXPECT_EQ(run.sg.game.state.teams[1].name.str(), "Ann");
    EXPECT_EQ(run.sg.game.state.teams[2].name.str(), "Bob");
  }
}

// Unlike the TEAMALPHA pair above, these names still differ after the cut, so there is no buzz.
TEST(TeamNames, NamesAreCutToEightCharacters) {
  NamesRun run({"TEAMALPHA1\r", "TEAMBETA22\r", "Y"});
  EXPECT_EQ(run.sg.game.state.teams[1].name.str(), "TEAMALPH");
  EXPECT_EQ(run.sg.game.state.teams[2].name.str(), "TEAMBETA");
  EXPECT_EQ(centreRow(run.frame(2), 10), padded("TEAM 1:TEAMALPH")) << run.frame(2).picture();
  EXPECT_TRUE(run.sg.sim.toneChanges().empty());
}

// Names are compared exactly as typed and are stored without folding their case.
TEST(TeamNames, LetterCaseMakesNamesDifferent) {
  NamesRun run({"Alpha\r", "ALPHA\r", "Y"});
  EXPECT_EQ(run.sg.game.state.teams[1].name.str(), "Alpha");
  EXPECT_EQ(run.sg.game.state.teams[2].name.str(), "ALPHA");
  EXPECT_TRUE(run.sg.sim.toneChanges().empty());
  EXPECT_EQ(centreRow(run.frame(2), 17), padded("ARE YOU SURE? (Y/N)>"));
}

TEST(TeamNames, NoAsksBothNamesAgainWithoutTheNotice) {
  for (const char* no : {"N", "n"}) {
    NamesRun run({"A\r", "B\r", no, "C\r", "D\r", "Y"});
    EXPECT_EQ(run.sg.game.state.teams[1].name.str(), "C") << no;
    EXPECT_EQ(run.sg.game.state.teams[2].name.str(), "D") << no;
    const Screen& again = run.frame(3);
    // Without the notice the prompt is back on rows 12 and 13; with it, it stands on rows 15 and
    // 16.
    EXPECT_EQ(centreRow(again, 12), "PLEASE ENTER NAME FOR") << again.picture();
    EXPECT_EQ(centreRow(again, 13), padded(" TEAM 1>")) << again.picture();
    for (int y = 8; y <= 17; ++y)
      EXPECT_EQ(centreRow(again, y).find("DIFFERENT"), std::string::npos) << again.picture();
    EXPECT_TRUE(run.sg.sim.toneChanges().empty());
  }
}

TEST(TeamNames, TheNoticeIsGoneAfterANameChangeAndANo) {
  // X and X clash, X and Y pass, N rejects them, then P and Q are confirmed. Using X again as the
  // third answer is accepted, because a name is compared only with the other name of the same
  // attempt.
  NamesRun run({"X\r", "X\r", "X\r", "Y\r", "N", "P\r", "Q\r", "Y"});
  // After the buzz the notice shows; once the names differ it is dropped.
  EXPECT_EQ(centreRow(run.frame(2), 13), padded(" DIFFERENT names!"));
  const Screen& afterNo = run.frame(5);
  EXPECT_EQ(centreRow(afterNo, 12), "PLEASE ENTER NAME FOR") << afterNo.picture();
  EXPECT_EQ(run.sg.game.state.teams[1].name.str(), "P");
  EXPECT_EQ(run.sg.game.state.teams[2].name.str(), "Q");
}

TEST(TeamNames, TheConfirmationDropsOtherKeys) {
  NamesRun run({"A\r", "B\r", "x", "\r", "1", "y"});
  EXPECT_EQ(run.keys.answersTyped(), 6u);
  // Frames 2 to 5 are the screens before "x", Enter, "1" and "y", so the question must survive
  // each dropped key unchanged.
  for (size_t i = 2; i <= 5; ++i)
    EXPECT_EQ(centreRow(run.frame(i), 17), padded("ARE YOU SURE? (Y/N)>")) << i;
  // Nothing typed at the question is echoed.
  EXPECT_EQ(run.sg.screen(), run.frame(5)) << run.sg.picture();
  EXPECT_EQ(run.sg.game.state.teams[1].name.str(), "A");
  EXPECT_EQ(run.sg.game.state.teams[2].name.str(), "B");
}

}  // namespace
}  // namespace pf
