// SPDX-License-Identifier: MIT
#include "game/team_panels.h"

#include <gtest/gtest.h>

#include <string>

#include "console/kit.h"
#include "game/round_fixture.h"
#include "support/case_name.h"

namespace pf::test {
namespace {

// 175 does not fit a signed char, so the cast turns it into the one byte that the expected strings
// hold. Cells are compared with the plain number 175 instead.
constexpr char kAngle = static_cast<char>(175);

// The 11 columns of one row of a panel's inside.
std::string panelRow(const SimGame& sg, int team, int row) {
  // The inside of team 1's panel is columns 2 to 12, that of team 2's is 67 to 77. Rows count from
  // 1 at screen row 5, so panel row 16 is screen row 20.
  int x1 = team == 1 ? 2 : 67;
  return sg.row(4 + row, x1, x1 + 10);
}

// Fills text with blanks to the full width, because a row read from the screen includes its blank
// cells. Text longer than width is cut, so an expected string must fit to be compared whole.
std::string padded(std::string text, size_t width = 11) {
  text.resize(width, ' ');
  return text;
}

// Fills all ten entries whatever count is, so the entries above count hold words that a panel must
// not show. Entry 0 is left alone, as words are numbered from 1.
void fillWords(Team& t, int count) {
  const char* words[] = {"",      "CRANE", "PLUMB", "QUIET", "STORK", "BLAZE",
                         "FJORD", "GUSTY", "NIGHT", "WALTZ", "JUMPY"};
  for (int i = 1; i <= 10; ++i) t.foundWords[i] = words[i];
  t.wordCount = static_cast<int16_t>(count);
}

TEST(TeamPanel, NoWordsShowsNameRulesAndScoreOnly) {
  RoundGame sg;
  resetScreen(sg.console);
  sg.state().teams[1].score = 125;

  drawTeamPanel(sg.game, "ALPHA");

  EXPECT_EQ(panelRow(sg, 1, 1), padded(" ALPHA")) << sg.picture();
  EXPECT_EQ(panelRow(sg, 1, 2), padded(" ---------"));
  for (int row = 3; row <= 13; ++row) EXPECT_EQ(panelRow(sg, 1, row), padded("")) << row;
  EXPECT_EQ(panelRow(sg, 1, 14), padded(" ---------"));
  EXPECT_EQ(panelRow(sg, 1, 15), padded(" SCORE:125"));
  EXPECT_EQ(panelRow(sg, 1, 16), padded(""));
  // Blank cells are checked too: the whole 11 by 16 inside takes the panel's colours, not just the
  // cells with text.
  for (int y = 5; y <= 20; ++y)
    for (int x = 2; x <= 12; ++x)
      ASSERT_EQ(colours(sg.cell(x, y)), colours(15, 5)) << x << "," << y;
  // Only the inside is drawn: the frame around it is left as it was.
  EXPECT_EQ(sg.cell(1, 5).attr.bg, 1);
  EXPECT_EQ(sg.cell(13, 5).attr.bg, 1);
  EXPECT_EQ(sg.cell(2, 21).attr.bg, 1);
  // The panel's window and colours stay current after the call, with the cursor on row 16 of that
  // window, which is its last.
  EXPECT_EQ(sg.screen().window(), (Window{2, 5, 12, 20}));
  EXPECT_EQ(sg.screen().whereY(), 16);
  EXPECT_EQ(sg.screen().attribute().fg, 15);
  EXPECT_EQ(sg.screen().attribute().bg, 5);
}

TEST(TeamPanel, TenWordsAreNumberedWithTheAngleAndANegativeScoreKeepsItsSign) {
  RoundGame sg;
  Team& t = sg.state().teams[2];
  fillWords(t, 10);
  t.score = -45;

  drawTeamPanel(sg.game, "BRAVO");

  EXPECT_EQ(panelRow(sg, 2, 1), padded(" BRAVO")) << sg.picture();
  // Word i stands on panel row 2 + i, below the name and the rule: word 1 on row 3, word 10 on row
  // 12, which is screen row 16.
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(panelRow(sg, 2, 2 + i),
              padded(std::to_string(i) + kAngle + " " + t.foundWords[i].str()))
        << "word " << i << "\n"
        << sg.picture();
  // The panel's inside starts at column 67, so a one-digit number puts the angle at 68 and the two
  // digits of 10 push it to 69.
  EXPECT_EQ(sg.cell(68, 7).ch, 175);
  EXPECT_EQ(sg.cell(69, 16).ch, 175) << "after the two digits of 10";
  EXPECT_EQ(panelRow(sg, 2, 13), padded(""));
  EXPECT_EQ(panelRow(sg, 2, 14), padded(" ---------"));
  EXPECT_EQ(panelRow(sg, 2, 15), padded(" SCORE:-45"));
  EXPECT_EQ(sg.screen().window(), (Window{67, 5, 77, 20}));
  EXPECT_EQ(sg.screen().whereY(), 16);
}

TEST(TeamPanel, EntriesAboveTheWordCountAreNeverShown) {
  RoundGame sg;
  fillWords(sg.state().teams[1], 10);
  // Entries 3 to 10 still hold words here. The word count alone decides how many rows are filled,
  // which is what lets a round start without clearing the entries.
  sg.state().teams[1].wordCount = 2;

  drawTeamPanel(sg.game, "ALPHA");

  EXPECT_EQ(panelRow(sg, 1, 3), padded(std::string("1") + kAngle + " CRANE")) << sg.picture();
  EXPECT_EQ(panelRow(sg, 1, 4), padded(std::string("2") + kAngle + " PLUMB"));
  for (int row = 5; row <= 13; ++row) EXPECT_EQ(panelRow(sg, 1, row), padded("")) << row;
}

TEST(TeamPanel, ChoosesThePanelByTheNameCutToEightCharacters) {
  RoundGame sg;
  sg.state().teams[2].name = "LONGNAME";
  resetScreen(sg.console);

  // The name passed has 11 characters and equals team 2's name only once it is cut to LONGNAME.
  drawTeamPanel(sg.game, "LONGNAMEXYZ");

  EXPECT_EQ(panelRow(sg, 2, 1), padded(" LONGNAME")) << sg.picture();
  EXPECT_EQ(sg.cell(2, 5).attr.bg, 1) << "the left panel is untouched";
}

TEST(TeamPanel, ANameOfNeitherTeamDrawsNothing) {
  RoundGame sg;
  resetScreen(sg.console);
  // Taken after the reset, so a difference can come only from the call under test.
  Screen before = sg.screen();

  drawTeamPanel(sg.game, "CHARLIE");

  EXPECT_EQ(sg.screen(), before) << sg.picture();
}

// The centre box as a model screen shows it after `writes` writes of the
// stream text: the text wraps at 21 columns and scrolls the 10 rows.
std::string streamedBox(const std::string& text, int writes) {
  Screen model;
  model.setWindow(30, 8, 50, 17);
  // The writes follow each other without a line break. The 43 characters of the round 1 stream are
  // two rows of 21 and one more, so each write starts one column further right than the last. That
  // makes the box after 50 writes differ from the box after 51, and a comparison shows a missing
  // or extra write.
  for (int i = 0; i < writes; ++i) model.writeText(text);
  std::string box;
  for (int y = 8; y <= 17; ++y) box += model.rowText(y, 30, 50) + "\n";
  return box;
}

// Joins the same rows and columns in the same form as streamedBox, so the two strings can be
// compared directly.
std::string centreBoxText(const SimGame& sg) {
  std::string box;
  for (int y = 8; y <= 17; ++y) box += sg.row(y, 30, 50) + "\n";
  return box;
}

// 19 visible characters and 24 blanks make 43. Changing either part changes how the text shifts
// from one write to the next.
const std::string kRoundOneStream = "******ROUND 1******" + std::string(24, ' ');

// One run of the intro: the pacing, the keys that arrive together at virtual time typedAt, and the
// number of passes they should lead to.
struct IntroCase {
  bool standard;
  std::string keys;
  uint64_t typedAt;
  int passes;  // writes after the burst, each with its pause
};

// GoogleTest finds this through the argument's type, so it has to stay in the namespace of
// IntroCase. Cases with the same pacing, number of keys and time would print alike.
void PrintTo(const IntroCase& c, std::ostream* os) {
  *os << (c.standard ? "standard" : "quick") << " " << c.keys.size() << " keys at " << c.typedAt;
}

class RoundIntro : public ::testing::TestWithParam<IntroCase> {};

TEST_P(RoundIntro, WritesTheBurstThenOnePausedWritePerPassUntilEnterIsRead) {
  const IntroCase& c = GetParam();
  RoundGame sg(profileNamed(c.standard));
  sg.state().roundNumber = 1;
  sg.sim.typeAt(c.typedAt, c.keys);

  roundIntro(sg.game);

  const uint64_t pause = c.standard ? 1000 : 200;
  // The burst of 50 writes adds no pause; the passes account for the whole sum. Enter at 2500
  // under standard pacing gives 4 passes and 4000 ms.
  EXPECT_EQ(sg.sim.sleptMs(), pause * c.passes);
  EXPECT_EQ(sg.sim.keysWaiting(), 0u);
  // The writes are not visible after the intro (the box is not cleared
  // again), so compare what the box holds with a model of 50 + passes writes.
  EXPECT_EQ(centreBoxText(sg), streamedBox(kRoundOneStream, 50 + c.passes)) << sg.picture();
}

// A pass reads at most one key, then writes and pauses, even when the key was Enter. Enter at 2500
// is missed by the passes starting at 0, 1000 and 2000 and read by the one at 3000, so there are
// 4. With "xy\r" the two other keys use up a pass each and Enter ends the third.
INSTANTIATE_TEST_SUITE_P(
    Keys, RoundIntro,
    ::testing::Values(IntroCase{true, "\r", 0, 1}, IntroCase{false, "\r", 0, 1},
                      IntroCase{true, "\r", 2500, 4}, IntroCase{false, "\r", 500, 4},
                      IntroCase{true, "xy\r", 0, 3}, IntroCase{false, "q\x1b\r", 0, 3}),
    PrintedName());

TEST(RoundIntroScreen, NamesTheRoundInTheBannerAndStreamsMagentaText) {
  RoundGame sg;
  sg.state().roundNumber = 2;
  sg.state().tieBreakerMode = Flag::no;
  std::string stream = "******ROUND 2******" + std::string(24, ' ');
  std::string banner;
  std::string box;
  // Runs at the first poll that finds no key, when the burst is complete and no paused write has
  // been made, hence 50 writes in the model. The banner has to be copied here because Enter
  // empties it.
  sg.sim.onIdle = [&](SimulatedPlatform& sim) {
    banner = sg.row(2, 21, 60);
    box = centreBoxText(sg);
    sim.type("\r");
  };

  roundIntro(sg.game);

  EXPECT_EQ(banner, "     press ENTER to begin ROUND 2       ");
  EXPECT_EQ(box, streamedBox(stream, 50));
  // Every character of the stream stands magenta on cyan.
  int shown = 0;
  for (int y = 8; y <= 17; ++y)
    for (int x = 30; x <= 50; ++x) {
      if (sg.cell(x, y).ch == ' ') continue;
      ASSERT_EQ(colours(sg.cell(x, y)), colours(5, 3)) << x << "," << y << "\n" << sg.picture();
      // Counted so that an empty box, where the colour check would have nothing to look at, fails
      // the test.
      ++shown;
    }
  EXPECT_GT(shown, 0) << sg.picture();
}

TEST(RoundIntroScreen, TieBreakerNamesRoundThreeAndStreamsRedText) {
  RoundGame sg(PacingProfile::quick);
  sg.state().roundNumber = 3;
  sg.state().tieBreakerMode = Flag::yes;
  std::string banner;
  sg.sim.onIdle = [&](SimulatedPlatform& sim) {
    banner = sg.row(2, 21, 60);
    sim.type("\r");
  };

  roundIntro(sg.game);

  EXPECT_EQ(banner, "     press ENTER to begin ROUND 3       ");
  // The box is read after the intro, so it holds the 50 writes of the burst and the one of the
  // pass that read Enter. This stream has 19 characters and no trailing blanks, so each write
  // starts two columns further left than the last.
  EXPECT_EQ(centreBoxText(sg), streamedBox("*   TIE BREAKER   *", 51)) << sg.picture();
  int red = 0;
  for (int y = 8; y <= 17; ++y)
    for (int x = 30; x <= 50; ++x)
      if (sg.cell(x, y).ch == '*') {
        ASSERT_EQ(colours(sg.cell(x, y)), colours(4, 3));
        ++red;
      }
  EXPECT_GT(red, 0) << sg.picture();
}

TEST(RoundIntroScreen, EnterResetsTheRoundsCountsAndEmptiesTheBanner) {
  RoundGame sg;
  fillWords(sg.state().teams[1], 4);
  fillWords(sg.state().teams[2], 10);
  sg.state().dealCounter = 300;
  sg.sim.onIdle = [&](SimulatedPlatform& sim) {
    EXPECT_EQ(sg.state().teams[1].wordCount, 4) << "counts stand until Enter";
    EXPECT_EQ(sg.state().dealCounter, 300);
    sim.type("\r");
  };

  roundIntro(sg.game);

  EXPECT_EQ(sg.state().teams[1].wordCount, 0);
  EXPECT_EQ(sg.state().teams[2].wordCount, 0);
  EXPECT_EQ(sg.state().dealCounter, 0);
  // The found words are still in the state, so an empty row shows that the panels were drawn again
  // after the counts went to 0.
  EXPECT_EQ(panelRow(sg, 1, 3), padded("")) << sg.picture();
  EXPECT_EQ(panelRow(sg, 2, 3), padded(""));
  EXPECT_EQ(panelRow(sg, 2, 1), padded(" BRAVO"));
  EXPECT_EQ(sg.row(2, 21, 60), std::string(40, ' '));
  EXPECT_EQ(sg.row(3, 21, 60), std::string(40, ' '));
  expectBackground(sg, 21, 2, 60, 3, 3);
}

// The centre frame: brown border round the cyan box, black shadow starting
// two columns right of the frame's left edge.
void expectCentreFrame(const SimGame& sg, int outside) {
  for (int x = 28; x <= 52; ++x) {
    EXPECT_EQ(sg.cell(x, 6).attr.bg, 6) << "top border " << x << "\n" << sg.picture();
    EXPECT_EQ(sg.cell(x, 19).attr.bg, 6) << "bottom border " << x;
  }
  for (int y = 6; y <= 19; ++y) {
    EXPECT_EQ(sg.cell(28, y).attr.bg, 6) << "left border " << y;
    EXPECT_EQ(sg.cell(52, y).attr.bg, 6) << "right border " << y;
  }
  // The cyan box lies one cell inside the border. The shadow is one column wide at the right and
  // one row high below, and starts one row under the frame's top.
  expectBackground(sg, 29, 7, 51, 18, 3);
  expectBackground(sg, 53, 7, 53, 20, 0);
  expectBackground(sg, 30, 20, 53, 20, 0);
  // These three cells lie just outside the frame and its shadow: below the frame before the shadow
  // begins, right of the top border, and left of the frame. They must keep the background given as
  // outside.
  EXPECT_EQ(sg.cell(29, 20).attr.bg, outside) << sg.picture();
  EXPECT_EQ(sg.cell(53, 6).attr.bg, outside);
  EXPECT_EQ(sg.cell(27, 10).attr.bg, outside);
}

TEST(StartRoundScreen, ShowsThePreviousRoundsWordsAndTheFrameUntilEnter) {
  RoundGame sg;
  resetScreen(sg.console);
  fillWords(sg.state().teams[1], 3);
  fillWords(sg.state().teams[2], 1);
  // The checks stand in a callback; this flag proves that it ran and the screen did wait for a
  // key.
  bool checked = false;
  sg.sim.onIdle = [&](SimulatedPlatform& sim) {
    EXPECT_EQ(panelRow(sg, 1, 5), padded(std::string("3") + kAngle + " QUIET")) << sg.picture();
    EXPECT_EQ(panelRow(sg, 2, 3), padded(std::string("1") + kAngle + " CRANE"));
    EXPECT_EQ(panelRow(sg, 2, 4), padded(""));
    expectCentreFrame(sg, 1);
    checked = true;
    sim.type("\r");
  };

  startRoundScreen(sg.game);

  EXPECT_TRUE(checked);
  EXPECT_EQ(panelRow(sg, 1, 5), padded("")) << sg.picture();
  EXPECT_EQ(sg.state().teams[1].wordCount, 0);
}

class ContinueRound : public ::testing::TestWithParam<bool> {};

// Runs under both pacings with the same expected values, since nothing on this screen depends on
// the pacing.
TEST_P(ContinueRound, RebuildsTheRoundScreenAndWaitsForEnterWithoutPausing) {
  RoundGame sg(profileNamed(GetParam()));
  resetScreen(sg.console);
  GameState& s = sg.state();
  fillWords(s.teams[1], 2);
  s.teams[2].wordCount = 0;
  s.teams[2].score = -5;
  s.letterPool = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM";  // 39 letters
  s.dealCounter = 185;
  // The first two keys are read and passed over, Enter ends the wait, and the 9 must be left for
  // whoever reads next.
  sg.sim.typeAt(5000, "x?\r9");

  continueRoundScreen(sg.game);

  // Waiting for a key moves the virtual clock to 5000 but does not count as a pause, so sleptMs
  // stays 0 while now does not.
  EXPECT_EQ(sg.sim.sleptMs(), 0u);
  EXPECT_EQ(sg.sim.keysWaiting(), 1u) << "keys after Enter stay waiting";
  EXPECT_EQ(sg.sim.now(), 5000u);
  // Panel frames with their shadows, the panels themselves.
  for (int x1 : {1, 66}) {
    // For the left panel this is a frame over columns 1 to 13 and rows 4 to 21, with its shadow in
    // column 14 and row 22. The right one lies 65 columns further on.
    expectBackground(sg, x1, 4, x1 + 12, 4, 3);
    expectBackground(sg, x1, 21, x1 + 12, 21, 3);
    expectBackground(sg, x1 + 13, 5, x1 + 13, 22, 0);
    expectBackground(sg, x1 + 1, 22, x1 + 13, 22, 0);
  }
  EXPECT_EQ(panelRow(sg, 1, 4), padded(std::string("2") + kAngle + " PLUMB")) << sg.picture();
  EXPECT_EQ(panelRow(sg, 2, 15), padded(" SCORE:-5"));
  EXPECT_EQ(sg.row(23, 39, 40), "39");
  expectCentreFrame(sg, 1);
  EXPECT_EQ(sg.row(2, 21, 60), "     press ENTER to continue ROUND      ");
  EXPECT_EQ(sg.row(12, 30, 50), padded("  press ENTER for", 21));
  EXPECT_EQ(sg.row(13, 30, 50), padded(" board to reappear", 21));
  EXPECT_EQ(colours(sg.cell(32, 12)), colours(5, 3));
  for (int y : {8, 9, 10, 11, 14, 15, 16, 17}) EXPECT_EQ(sg.row(y, 30, 50), std::string(21, ' '));
  // Unlike the intro, which sets word counts and deal counter to 0 on Enter, this screen returns
  // to a round in progress and must leave them as they are.
  EXPECT_EQ(s.teams[1].wordCount, 2) << "nothing is reset";
  EXPECT_EQ(s.dealCounter, 185);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ContinueRound, ::testing::Bool(), profileName);

}  // namespace
}  // namespace pf::test
