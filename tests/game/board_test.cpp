// SPDX-License-Identifier: MIT
#include "game/board.h"

#include <gtest/gtest.h>

#include <string>

#include "game/flag_letter.h"
#include "game/round_fixture.h"
#include "support/case_name.h"

namespace pf::test {
namespace {

// The state is first filled with values a reset must change (a short pool, a board with letters
// and blanks, the ten-words flag set), so nothing can pass by already being right. The whole
// screen is painted 4 before the window is narrowed, which lets the later checks tell cleared
// cells from untouched ones.
TEST(ResetRound, RefillsThePoolEmptiesTheBoardAndClearsTheWindowBlue) {
  RoundGame sg;
  GameState& s = sg.state();
  s.letterPool = "XYZ";
  s.board = "ABC  D";
  s.tenWordsFlag = Flag::yes;
  sg.console.setBackground(4);
  sg.console.clearWindow();
  sg.console.setWindow(30, 8, 50, 17);

  resetRound(sg.game);

  EXPECT_EQ(s.letterPool.view(), LetterDistribution);
  // An empty board is one blank, not a string of no length. The deal tests start from the same "
  // ", and the first letter replaces that blank: the board becomes "K", not " K".
  EXPECT_EQ(s.board.view(), " ");
  EXPECT_EQ(s.tenWordsFlag, Flag::no);
  expectBackground(sg, 30, 8, 50, 17, 1);
  // These two cells touch the window's left edge and its right edge, so a clear that ran one
  // column too far on either side would show here.
  EXPECT_EQ(sg.cell(29, 8).attr.bg, 4) << "only the current window is cleared\n" << sg.picture();
  EXPECT_EQ(sg.cell(51, 17).attr.bg, 4) << sg.picture();
}

struct CountCase {
  // The pool's content does not matter to the count box, only its length; shown is that length in
  // decimal.
  std::string pool;
  std::string shown;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << "pool of " << c.pool.size(); }

class RemainingLetters : public ::testing::TestWithParam<CountCase> {};

TEST_P(RemainingLetters, BoxShowsThePoolLengthWhiteOnMagentaAndLeavesTheCentreBoxCleared) {
  RoundGame sg;
  // Blue under everything gives the box (3), the count (5) and the shadow (0) a background that
  // none of them uses, so their exact edges can be checked.
  sg.console.setBackground(1);
  sg.console.clearWindow();
  sg.state().letterPool = GetParam().pool;

  showRemainingLetters(sg.game);

  EXPECT_EQ(sg.row(22, 31, 49), "Remaining letters: ") << sg.picture();
  const std::string& shown = GetParam().shown;
  // The row is 19 columns wide, 31 to 49: eight blanks, the count, then blanks to the end. For
  // "100" that is 8 + 3 + 8, for "7" it is 8 + 1 + 10.
  EXPECT_EQ(sg.row(23, 31, 49), "        " + shown + std::string(11 - shown.size(), ' '))
      << sg.picture();
  for (int x = 31; x <= 49; ++x) {
    // Eight blanks from column 31 put the first digit at column 39. With "100" the magenta covers
    // columns 39 to 41, with "0" column 39 alone; the blanks around it keep the box's cyan.
    bool inCount = x >= 39 && x < 39 + static_cast<int>(shown.size());
    EXPECT_EQ(colours(sg.cell(x, 23)), colours(15, inCount ? 5 : 3)) << "column " << x;
    EXPECT_EQ(colours(sg.cell(x, 22)), colours(15, 3)) << "column " << x;
  }
  // The black shadow: column 50 of rows 23-24 and row 24 from column 32.
  expectBackground(sg, 50, 23, 50, 24, 0);
  expectBackground(sg, 32, 24, 50, 24, 0);
  // The shadow is offset by one column and one row, so the box's lower left and upper right
  // corners must still show the blue beneath.
  EXPECT_EQ(sg.cell(31, 24).attr.bg, 1) << sg.picture();
  EXPECT_EQ(sg.cell(50, 22).attr.bg, 1) << sg.picture();
  // The centre box is cleared cyan and current.
  expectBackground(sg, 30, 8, 50, 17, 3);
  // The deal tests depend on this end state: they call showRemainingLetters through prepareDeal
  // and set no window or cursor of their own before dealing.
  EXPECT_EQ(sg.screen().window(), (Window{30, 8, 50, 17}));
  EXPECT_EQ(sg.screen().cursorColumn(), 30);
  EXPECT_EQ(sg.screen().cursorRow(), 8);
}

INSTANTIATE_TEST_SUITE_P(Counts, RemainingLetters,
                         ::testing::Values(CountCase{std::string(LetterDistribution), "100"},
                                           CountCase{"ABCDEFG", "7"}, CountCase{"Q", "1"},
                                           CountCase{"", "0"}),
                         PrintedName());

// The centre box as the deal finds it: just cleared by the count box.
void prepareDeal(RoundGame& sg) { showRemainingLetters(sg.game); }

struct DrawCase {
  int scripted;      // the value the random source gives (taken modulo the length)
  int expectedFrom;  // 1-based pool position expected to be dealt
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << "random " << c.scripted << " deals " << c.expectedFrom;
}

class DealDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DealDraw, TakesThePositionRandomBelowTheLengthGivesPlusOne) {
  RoundGame sg(PacingProfile::quick);
  GameState& s = sg.state();
  s.letterPool = LetterDistribution;
  s.board = " ";
  prepareDeal(sg);
  sg.sim.queueRandom({GetParam().scripted});

  dealOneLetter(sg.game);

  std::string expectedPool(LetterDistribution);
  // The letter must be taken before the erase below shifts the later ones down. A scripted 47
  // deals position 48, which is index 47 here.
  char dealt = expectedPool[GetParam().expectedFrom - 1];
  expectedPool.erase(GetParam().expectedFrom - 1, 1);
  EXPECT_EQ(s.board.view(), std::string(1, dealt));
  EXPECT_EQ(s.letterPool.view(), expectedPool);
}

// 0 is the first position and length - 1 the last; a draw of exactly the
// length wraps to the first, which only holds when the draw is made below
// the pool's length.
INSTANTIATE_TEST_SUITE_P(Positions, DealDraw,
                         ::testing::Values(DrawCase{0, 1}, DrawCase{47, 48}, DrawCase{99, 100},
                                           DrawCase{100, 1}, DrawCase{199, 100}),
                         PrintedName());

TEST(DealOneLetter, DrawsOverTheShrinkingPoolLength) {
  RoundGame sg(PacingProfile::quick);
  GameState& s = sg.state();
  s.letterPool = "ABCDE";
  s.board = " ";
  // Always the last position of what is left: E, D, C, B, A.
  sg.sim.queueRandom({4, 3, 2, 1, 0});
  // The box is cleared before each deal, while the board string carries over. The draws against
  // lengths 5, 4, 3, 2 and 1 each pick the last index.
  for (int i = 0; i < 5; ++i) {
    prepareDeal(sg);
    dealOneLetter(sg.game);
  }
  EXPECT_EQ(s.board.view(), "EDCBA");
  EXPECT_TRUE(s.letterPool.empty());
}

TEST(DealOneLetter, FillsBlankCellsLowestFirstThenAppends) {
  RoundGame sg(PacingProfile::quick);
  GameState& s = sg.state();
  s.board = "A  D E  HI";
  s.letterPool = "VWXYZQ";
  // Drawing 0 each time deals the pool in its written order, so only the choice of cell is under
  // test. The blanks are cells 2, 3, 5, 7 and 8; V, W, X, Y and Z fill them in that order, and Q,
  // finding none left, becomes cell 11.
  sg.sim.queueRandom({0, 0, 0, 0, 0, 0});
  const char* expected[] = {"AV D E  HI", "AVWD E  HI", "AVWDXE  HI",
                            "AVWDXEY HI", "AVWDXEYZHI", "AVWDXEYZHIQ"};
  for (const char* board : expected) {
    prepareDeal(sg);
    dealOneLetter(sg.game);
    EXPECT_EQ(s.board.view(), board);
  }
  EXPECT_TRUE(s.letterPool.empty());
}

TEST(DealOneLetter, StandardFirstDealShowsItsLetterAtOnceWhiteOnCyan) {
  RoundGame sg(PacingProfile::standard);
  GameState& s = sg.state();
  s.letterPool = "K";
  s.board = " ";
  prepareDeal(sg);

  dealOneLetter(sg.game);

  EXPECT_EQ(s.board.view(), "K");
  // With the board still a lone blank there is no pause, even under the standard profile, and the
  // letter keeps the box's cyan instead of the brown seen in later deals.
  EXPECT_EQ(sg.sim.sleptMs(), 0u);
  EXPECT_EQ(sg.cell(30, 8).ch, 'K') << sg.picture();
  EXPECT_EQ(colours(sg.cell(30, 8)), colours(15, 3));
  // No gap follows it: the next cell is still the cleared box (white text).
  EXPECT_EQ(colours(sg.cell(31, 8)), colours(15, 3));
}

TEST(DealOneLetter, QuickFirstDealIsWhiteOnBrownWithItsGap) {
  RoundGame sg(PacingProfile::quick);
  GameState& s = sg.state();
  s.letterPool = "K";
  s.board = " ";
  prepareDeal(sg);

  dealOneLetter(sg.game);

  EXPECT_EQ(sg.sim.sleptMs(), 0u);
  EXPECT_EQ(sg.cell(30, 8).ch, 'K') << sg.picture();
  EXPECT_EQ(colours(sg.cell(30, 8)), colours(15, 6));
  // A gap is written cyan on cyan, which sets it apart from a merely cleared cell with its white
  // text colour. The tests use this to tell whether a gap was drawn.
  EXPECT_EQ(colours(sg.cell(31, 8)), colours(3, 3));
}

TEST(DealOneLetter, StandardSecondDealShowsTheNewLetterOnlyAfterThePause) {
  RoundGame sg(PacingProfile::standard);
  GameState& s = sg.state();
  s.roundNumber = 1;
  s.board = "K";
  s.letterPool = "M";
  prepareDeal(sg);

  dealOneLetter(sg.game);

  // The frame presented when the pause began: the first letter and its gap.
  const Screen& during = sg.sim.lastFrame();
  EXPECT_EQ(during.cell(30, 8).ch, 'K') << during.picture();
  EXPECT_EQ(colours(during.cell(30, 8)), colours(15, 6));
  EXPECT_EQ(colours(during.cell(31, 8)), colours(3, 3));
  EXPECT_EQ(during.cell(32, 8).ch, ' ') << during.picture();
  EXPECT_EQ(sg.sim.sleptMs(), 6000u);
  // After the pause: the second letter, white on brown, without a gap.
  EXPECT_EQ(sg.cell(32, 8).ch, 'M') << sg.picture();
  EXPECT_EQ(colours(sg.cell(32, 8)), colours(15, 6));
  EXPECT_EQ(colours(sg.cell(33, 8)), colours(15, 3));
}

TEST(DealOneLetter, StandardLetterFillingAnEarlierBlankIsShownBeforeThePause) {
  RoundGame sg(PacingProfile::standard);
  GameState& s = sg.state();
  s.board = "A C";
  s.letterPool = "B";
  prepareDeal(sg);

  dealOneLetter(sg.game);

  const Screen& during = sg.sim.lastFrame();
  // What waits for the pause is the board's last cell, not the new letter: B fills cell 2 and
  // shows at once, while C, already on the board, appears only afterwards.
  EXPECT_EQ(during.rowText(8, 30, 34), "A B  ") << during.picture();
  EXPECT_EQ(sg.row(8, 30, 34), "A B C") << sg.picture();
}

struct PauseCase {
  bool standard;
  int16_t round;
  Flag tieBreaker;
  uint64_t pauseMs;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << (c.standard ? "standard" : "quick") << " round " << c.round
      << (c.tieBreaker == Flag::yes ? " tie-breaker" : "");
}

class DealPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(DealPause, LastsByProfileAndRound) {
  const PauseCase& c = GetParam();
  RoundGame sg(profileNamed(c.standard));
  GameState& s = sg.state();
  s.roundNumber = c.round;
  s.tieBreakerMode = c.tieBreaker;
  // Two letters already on the board keep this from being a first deal, which would not pause at
  // all.
  s.board = "AB";
  s.letterPool = "C";
  prepareDeal(sg);

  dealOneLetter(sg.game);

  EXPECT_EQ(sg.sim.sleptMs(), c.pauseMs);
  EXPECT_EQ(s.board.view(), "ABC");
}

// The standard pause drops by a second a round, from 6000 ms to 4000 ms in round 3, and a
// tie-breaker leaves the round 3 value unchanged. The quick profile does not pause in either case.
INSTANTIATE_TEST_SUITE_P(
    Rounds, DealPause,
    ::testing::Values(PauseCase{true, 1, Flag::no, 6000}, PauseCase{true, 2, Flag::no, 5000},
                      PauseCase{true, 3, Flag::no, 4000}, PauseCase{true, 3, Flag::yes, 4000},
                      PauseCase{false, 1, Flag::no, 0}, PauseCase{false, 3, Flag::yes, 0}),
    PrintedName());

TEST(DealOneLetter, BlankCellsShowAsCyanHolesBetweenBrownLetters) {
  for (bool standard : {true, false}) {
    RoundGame sg(profileNamed(standard));
    GameState& s = sg.state();
    s.board = "A   B";
    // An empty pool leaves cells 2 to 4 blank; any letter in it would fill cell 2.
    s.letterPool = "";
    prepareDeal(sg);
    dealOneLetter(sg.game);
    SCOPED_TRACE(standard ? "standard" : "quick");
    for (int i = 1; i <= 5; ++i) {
      CellPos p = boardCellPos(i);
      bool letter = i == 1 || i == 5;
      EXPECT_EQ(colours(sg.cell(p.x, p.y)), colours(15, letter ? 6 : 3)) << "cell " << i;
    }
  }
}

class FullBoard : public ::testing::TestWithParam<bool> {};

// A hundred cells of two columns, less the last gap, need 199 of the box's 21 x 10 = 210
// positions. As 21 is odd, each row starts one column out of step with the row above. Cell 100
// starts 198 positions in, nine full rows and 9 columns, so the text ends on the tenth row short
// of its corner.
TEST_P(FullBoard, HundredCellsShiftOneColumnPerRowAndNeverScroll) {
  RoundGame sg(profileNamed(GetParam()));
  GameState& s = sg.state();
  std::string letters;
  // Neighbouring letters differ, so a board drawn one cell out of place cannot match.
  for (int i = 0; i < 100; ++i) letters.push_back(static_cast<char>('A' + i % 26));
  s.board = letters;
  s.letterPool = "";
  prepareDeal(sg);

  dealOneLetter(sg.game);

  EXPECT_EQ(s.board.view(), letters) << "an empty pool adds nothing";
  EXPECT_TRUE(s.letterPool.empty());
  EXPECT_EQ(sg.sim.sleptMs(), GetParam() ? 6000u : 0u) << "the standard pause still runs";
  for (int i = 1; i <= 100; ++i) {
    CellPos p = boardCellPos(i);
    // ASSERT ends the test at the first wrong cell, so one misplaced row does not print the
    // picture for every cell after it.
    ASSERT_EQ(sg.cell(p.x, p.y).ch, letters[i - 1]) << "cell " << i << "\n" << sg.picture();
    ASSERT_EQ(colours(sg.cell(p.x, p.y)), colours(15, 6)) << "cell " << i;
  }
  // Cell 11 ends row 1, its gap opens row 2 and cell 12 follows in column 2.
  EXPECT_EQ(sg.cell(50, 8).ch, letters[10]);
  EXPECT_EQ(colours(sg.cell(30, 9)), colours(3, 3));
  EXPECT_EQ(sg.cell(31, 9).ch, letters[11]);
  // Cell 100 stands on the box's tenth row.
  EXPECT_EQ(boardCellPos(100).y, 17);
  EXPECT_EQ(s.board.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, FullBoard, ::testing::Bool(), profileName);

TEST(DealOneLetter, LeavesWhiteOnBlackInTheCentreBox) {
  for (bool standard : {true, false}) {
    RoundGame sg(profileNamed(standard));
    sg.state().board = "AB";
    sg.state().letterPool = "C";
    prepareDeal(sg);
    dealOneLetter(sg.game);
    EXPECT_EQ(sg.screen().window(), (Window{30, 8, 50, 17}));
    // This is the colour left current for whatever is written next, not that of the drawn cells,
    // which stand on brown or cyan. Both profiles must end with it, and with the window unchanged.
    EXPECT_EQ(sg.screen().attribute().fg, 15);
    EXPECT_EQ(sg.screen().attribute().bg, 0);
  }
}

}  // namespace
}  // namespace pf::test
