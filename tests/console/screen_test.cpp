// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace pf {
namespace {

// Pins down the screen model: 80 by 25 cells addressed from 1, a window, a cursor counted from the
// window's corner, and a current attribute that new text and blanked cells take. The first cases
// check colours, windows, cursor moves, wrapping, scrolling, deleting and erasing by reading cells
// back. A seeded random run then compares scrolls and deletions with a snapshot taken just before
// them. The last cases cover equality, the row stamps that tell which rows were written, and
// assignment, which depends on those stamps being unique to a write.
TEST(Screen, StartsBlankInTheTerminalsDefaultColours) {
  Screen s;
  EXPECT_EQ(s.cell(1, 1).ch, ' ');
  EXPECT_TRUE(s.cell(80, 25).attr.defaultFg);
  EXPECT_TRUE(s.cell(80, 25).attr.defaultBg);
  EXPECT_EQ(s.window(), (Window{1, 1, 80, 25}));
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 1);
}

TEST(Screen, ColoursSetByTheProgramReplaceTheDefaultsOneByOne) {
  Screen s;
  s.setBackground(1);
  EXPECT_FALSE(s.attribute().defaultBg);
  EXPECT_TRUE(s.attribute().defaultFg);
  s.setTextColour(15);
  EXPECT_FALSE(s.attribute().defaultFg);
}

struct WindowCase {
  int x1, y1, x2, y2;
  bool accepted;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << "from " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
}

class SetWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SetWindow, IsIgnoredOutOfRange) {
  const WindowCase& c = GetParam();
  Screen s;
  // Window and cursor both start away from their defaults, so a rejected call must leave both
  // alone, while an accepted one is seen to send the cursor to 1,1.
  s.setWindow(10, 10, 20, 12);
  s.gotoXY(3, 2);
  s.setWindow(c.x1, c.y1, c.x2, c.y2);
  if (c.accepted) {
    EXPECT_EQ(s.window(), (Window{c.x1, c.y1, c.x2, c.y2}));
    EXPECT_EQ(s.whereX(), 1);
    EXPECT_EQ(s.whereY(), 1);
  } else {
    EXPECT_EQ(s.window(), (Window{10, 10, 20, 12}));
    EXPECT_EQ(s.whereX(), 3);
    EXPECT_EQ(s.whereY(), 2);
  }
}

// Each rejected case breaks exactly one rule, so a missing check fails on its own. Equal corners
// are valid: 5,5 to 5,5 is a window of one cell.
INSTANTIATE_TEST_SUITE_P(Cases, SetWindow,
                         ::testing::Values(WindowCase{1, 1, 80, 25, true},
                                           WindowCase{5, 5, 5, 5, true},
                                           WindowCase{6, 5, 5, 9, false},      // x1 > x2
                                           WindowCase{5, 9, 9, 8, false},      // y1 > y2
                                           WindowCase{0, 1, 10, 10, false},    // x1 < 1
                                           WindowCase{1, 0, 10, 10, false},    // y1 < 1
                                           WindowCase{75, 1, 81, 10, false},   // x2 > 80
                                           WindowCase{1, 20, 10, 26, false}),  // y2 > 25
                         test::PrintedName());

TEST(Screen, GotoOutsideTheWindowLeavesTheCursor) {
  Screen s;
  s.setWindow(30, 8, 50, 17);  // 21 by 10
  s.gotoXY(5, 4);
  // Column 16 would fit, but row 15 is beyond the 10 rows. The whole move is dropped, not just the
  // bad coordinate.
  s.gotoXY(16, 15);
  EXPECT_EQ(s.whereX(), 5);
  EXPECT_EQ(s.whereY(), 4);
  // One column past the width of 21; the next call, to 21,10, is the last position that is
  // accepted.
  s.gotoXY(22, 1);
  EXPECT_EQ(s.whereX(), 5);
  s.gotoXY(21, 10);
  EXPECT_EQ(s.whereX(), 21);
  EXPECT_EQ(s.whereY(), 10);
  // Screen position is window corner plus cursor minus 1: 30 + 21 - 1 = 50, and 8 + 10 - 1 = 17.
  EXPECT_EQ(s.cursorColumn(), 50);
  EXPECT_EQ(s.cursorRow(), 17);
}

TEST(Screen, TextColourWithHighBitsBlinks) {
  Screen s;
  // 142 is 128 + 14: the low four bits are the colour and the high bit turns blinking on. In the
  // same way 133 is 128 + 5.
  s.setTextColour(142);
  EXPECT_EQ(s.attribute().fg, 14);
  EXPECT_TRUE(s.attribute().blink);
  s.setTextColour(133);
  EXPECT_EQ(s.attribute().fg, 5);
  EXPECT_TRUE(s.attribute().blink);
  // Blinking doesn't stick: a colour without high bits turns it off again.
  s.setTextColour(7);
  EXPECT_EQ(s.attribute().fg, 7);
  EXPECT_FALSE(s.attribute().blink);
  s.setTextColour(16);  // bit 4 alone: black, blinking
  EXPECT_EQ(s.attribute().fg, 0);
  EXPECT_TRUE(s.attribute().blink);
}

TEST(Screen, BackgroundKeepsOnlyItsLowThreeBitsAndLeavesTheForeground) {
  Screen s;
  // 143 is 128 + 15, bright and blinking, and must survive both background changes. The
  // backgrounds keep their low three bits: 9 becomes 1 and 8 becomes 0.
  s.setTextColour(143);
  s.setBackground(9);
  EXPECT_EQ(s.attribute().bg, 1);
  s.setBackground(8);
  EXPECT_EQ(s.attribute().bg, 0);
  EXPECT_EQ(s.attribute().fg, 15);
  EXPECT_TRUE(s.attribute().blink);
}

TEST(Screen, ClearWindowFillsOnlyTheWindowInTheCurrentAttribute) {
  Screen s;
  s.setBackground(4);
  s.setWindow(2, 2, 4, 3);
  // Moves the cursor off the corner, so that the checks below prove clearing sends it home.
  s.gotoXY(2, 2);
  s.clearWindow();
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 1);
  EXPECT_EQ(s.cell(2, 2).attr.bg, 4);
  EXPECT_EQ(s.cell(4, 3).attr.bg, 4);
  // The three default cells are direct neighbours of the window: right of it, below it and left of
  // it.
  EXPECT_TRUE(s.cell(5, 3).attr.defaultBg);
  EXPECT_TRUE(s.cell(2, 4).attr.defaultBg);
  EXPECT_TRUE(s.cell(1, 2).attr.defaultBg);
}

TEST(Screen, WritingIntoTheLastColumnWrapsAtOnce) {
  Screen s;
  s.setWindow(11, 5, 15, 7);  // five columns
  s.writeText("abcde");
  EXPECT_EQ(s.rowText(5, 11, 15), "abcde");
  // The fifth character moves the cursor to the next row straight away; no wrap is held back until
  // another character comes.
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 2);
  s.writeText("fg");
  EXPECT_EQ(s.rowText(6, 11, 15), "fg   ");
  EXPECT_EQ(s.cell(16, 5).ch, ' ');  // nothing outside the window
}

TEST(Screen, ALineEndAfterAFullRowLeavesAnEmptyRow) {
  Screen s;
  s.writeLine(std::string(80, 'x'));
  // The 80th character already moved the cursor to row 2, and the line end then moves it on to row
  // 3.
  EXPECT_EQ(s.whereY(), 3);
  EXPECT_EQ(s.whereX(), 1);
}

TEST(Screen, WritingPastTheBottomScrollsTheWindowOnly) {
  Screen s;
  // The 2000th character scrolls the screen too, leaving row 25 blank. The '#' checks below stay
  // within rows 1 to 24.
  s.writeText(std::string(80 * 25, '#'));  // fill the screen
  s.setBackground(2);
  s.setWindow(10, 10, 12, 11);  // three by two
  s.writeText("abcdef");        // the last character scrolls at once
  // "abc" fills the upper row and "def" the lower; the wrap after 'f' scrolls, so "def" moves up
  // and a blank row comes in.
  EXPECT_EQ(s.rowText(10, 10, 12), "def");
  EXPECT_EQ(s.rowText(11, 10, 12), "   ");
  EXPECT_EQ(s.cell(10, 11).attr.bg, 2);  // the new row in the current attribute
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 2);
  EXPECT_EQ(s.rowText(12, 10, 12), "###");
  EXPECT_EQ(s.rowText(10, 9, 9), "#");
}

TEST(Screen, ALineEndInAOneRowWindowBlanksTheRow) {
  Screen s;
  s.setWindow(19, 12, 55, 12);
  // The window's single row is both top and bottom, so the line end scrolls the text away and the
  // cursor stays in row 1.
  s.writeText("hello");
  s.lineEnd();
  EXPECT_EQ(s.rowText(12, 19, 55), std::string(37, ' '));
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 1);
}

TEST(Screen, DeleteLineMovesTheRowsBelowUpAndKeepsTheCursor) {
  Screen s;
  s.setWindow(1, 1, 4, 4);
  s.writeText("aaaabbbbccccdd");
  // Set after the text was written, so background 5 in row 4 shows that the new blank row takes
  // the current attribute, not that of the rows moved up.
  s.setBackground(5);
  s.gotoXY(3, 2);
  s.deleteLine();
  EXPECT_EQ(s.rowText(1, 1, 4), "aaaa");
  EXPECT_EQ(s.rowText(2, 1, 4), "cccc");
  EXPECT_EQ(s.rowText(3, 1, 4), "dd  ");
  EXPECT_EQ(s.rowText(4, 1, 4), "    ");
  EXPECT_EQ(s.cell(1, 4).attr.bg, 5);
  EXPECT_EQ(s.whereX(), 3);
  EXPECT_EQ(s.whereY(), 2);
  EXPECT_EQ(s.cell(5, 2).ch, ' ');
}

TEST(Screen, NumbersAreDecimalWithoutLeadingBlanks) {
  Screen s;
  s.writeNumber(0);
  s.writeNumber(-25);
  s.writeNumber(32767);
  // The three numbers take 1, 3 and 5 columns with nothing between them, so column 10 is the first
  // blank.
  EXPECT_EQ(s.rowText(1, 1, 10), "0-2532767 ");
}

TEST(Screen, ControlBytesAreStoredAsCharacters) {
  Screen s;
  // The explicit length of 7 leaves out the terminating null. Each byte takes one cell, and the
  // carriage return and line feed don't move the cursor, which ends in column 8 of row 1.
  s.writeText(std::string("\x1b[2J\r\n\a", 7));
  EXPECT_EQ(s.cell(1, 1).ch, 27);
  EXPECT_EQ(s.cell(5, 1).ch, '\r');
  EXPECT_EQ(s.cell(6, 1).ch, '\n');
  EXPECT_EQ(s.whereX(), 8);
  EXPECT_EQ(s.whereY(), 1);
}

TEST(Screen, BackspaceErasesAndStepsBackOverARowEnd) {
  Screen s;
  s.setWindow(1, 1, 3, 3);
  s.writeText("abcd");
  s.backspace();
  EXPECT_EQ(s.rowText(2, 1, 3), "   ");
  EXPECT_EQ(s.whereX(), 1);
  // With 'd' gone the cursor is in column 1 of row 2, so this call steps back to the last column
  // of row 1 and erases the 'c' there.
  s.backspace();
  EXPECT_EQ(s.rowText(1, 1, 3), "ab ");
  EXPECT_EQ(s.whereX(), 3);
  EXPECT_EQ(s.whereY(), 1);
  s.gotoXY(1, 1);
  s.backspace();  // nothing before the window's first cell
  EXPECT_EQ(s.rowText(1, 1, 3), "ab ");
}

// Scrolling and deleting lines, mixed with writes in windows of every shape
// (many as wide as the screen, whose rows scroll by reordering): after each
// one, the rows below the removed one are exactly the rows that were one
// lower, the bottom row of the window is blank in the current attribute, and
// no cell outside the window changed.
TEST(Screen, ScrollsAndDeletedLinesMoveExactlyTheWindowsRows) {
  // The fixed seed repeats the same run in the same build, so the step number in a failure message
  // can be reached again.
  std::mt19937 random(15);
  // Gives 0 to n - 1. n must be at least 1, which the bounds below keep: at y1 = 25, below(26 -
  // y1) is below(1), which is 0.
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Screen s;
  for (int step = 0; step < 3000; ++step) {
    switch (below(4)) {
      case 0: {
        int y1 = 1 + below(25), y2 = y1 + below(26 - y1);
        int x1 = 1, x2 = 80;
        // Half of the windows keep the full width, so both ways of scrolling, by row order and by
        // moving cells, get exercised.
        if (below(2)) {
          x1 = 1 + below(80);
          x2 = x1 + below(81 - x1);
        }
        s.setWindow(x1, y1, x2, y2);
        break;
      }
      case 1: {
        s.setTextColour(below(256));
        s.setBackground(below(8));
        std::string text;
        for (int i = below(100); i > 0; --i) text.push_back(static_cast<char>(below(256)));
        s.writeText(text);  // may scroll as it goes: checked by the cases below
        break;
      }
      // Values 2 and 3 both land here, so about half of the steps are checked scrolls or
      // deletions.
      default: {
        // Taken before the cursor moves, which is harmless: the comparison is of cells alone, and
        // moving the cursor changes none.
        const Screen before = s;
        const Window w = s.window();
        bool scroll = below(2);
        int top = w.y1;
        if (scroll) {
          // In the window's bottom row a line end has to scroll, so the whole window moves and
          // `top` stays at w.y1.
          s.gotoXY(1 + below(w.width()), w.height());
          s.lineEnd();
        } else {
          s.gotoXY(1 + below(w.width()), 1 + below(w.height()));
          // The deletion starts at the cursor's row, here turned into a screen row because the
          // loops below count in screen coordinates.
          top = s.cursorRow();
          s.deleteLine();
        }
        for (int y = 1; y <= 25; ++y) {
          for (int x = 1; x <= 80; ++x) {
            bool inside = x >= w.x1 && x <= w.x2 && y >= top && y <= w.y2;
            // Reading row y + 1 stays on the screen: that branch is reached only when y is above
            // w.y2, which is at most 25.
            Cell want = !inside     ? before.cell(x, y)
                        : y == w.y2 ? Cell{' ', before.attribute()}
                                    : before.cell(x, y + 1);
            ASSERT_EQ(s.cell(x, y), want) << "step " << step << ", cell " << x << "," << y << "\n"
                                          << before.picture() << "\n"
                                          << s.picture();
          }
        }
        break;
      }
    }
  }
}

// Screens are equal by what they show, however their rows came to be where
// they are.
TEST(Screen, EqualByTheirCellsWindowCursorAndAttribute) {
  Screen scrolled;
  for (int i = 1; i <= 30; ++i) scrolled.writeLine("line " + std::to_string(i));
  Screen written;
  for (int i = 7; i <= 30; ++i) written.writeLine("line " + std::to_string(i));
  EXPECT_EQ(scrolled, written) << scrolled.picture() << written.picture();
  Screen copy = scrolled;
  EXPECT_EQ(copy, scrolled);
  copy.cell(5, 24).ch = 'x';
  EXPECT_NE(copy, scrolled) << "one cell differs";
  copy = scrolled;
  copy.gotoXY(2, 1);
  EXPECT_NE(copy, scrolled) << "the cursor differs";
  copy = scrolled;
  copy.setBackground(3);
  EXPECT_NE(copy, scrolled) << "the attribute differs";
  copy = scrolled;
  copy.setWindow(1, 1, 80, 24);
  copy.setWindow(1, 1, 80, 25);
  // Setting a window sends the cursor to 1,1, so it has to be put back before the two can be equal
  // again.
  copy.gotoXY(scrolled.whereX(), scrolled.whereY());
  EXPECT_EQ(copy, scrolled);
}

// What one operation writes: the rows whose stamps change, and no others.
struct StampCase {
  const char* name;
  std::function<void(Screen&)> op;
  // Screen rows, not window rows, in ascending order, because the test collects them that way.
  std::vector<int> rowsWritten;
};

std::ostream& operator<<(std::ostream& out, const StampCase& c) { return out << c.name; }

class RowStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(RowStamps, ChangeForExactlyTheRowsWritten) {
  Screen s;
  s.setWindow(11, 5, 30, 9);  // five rows of twenty columns
  // Window row 3 is screen row 5 + 3 - 1 = 7, where the operations start unless they move the
  // cursor themselves.
  s.gotoXY(1, 3);
  std::array<uint64_t, Screen::kHeight> before{};
  for (int y = 1; y <= Screen::kHeight; ++y) before[y - 1] = s.rowStamp(y);
  GetParam().op(s);
  std::vector<int> written;
  for (int y = 1; y <= Screen::kHeight; ++y)
    if (s.rowStamp(y) != before[y - 1]) written.push_back(y);
  EXPECT_EQ(written, GetParam().rowsWritten) << s.picture();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RowStamps,
    ::testing::Values(
        StampCase{"Character", [](Screen& s) { s.writeChar('a'); }, {7}},
        StampCase{"TextOverARowEnd", [](Screen& s) { s.writeText(std::string(25, 'b')); }, {7, 8}},
        StampCase{"TextScrollingTheWindow",
                  [](Screen& s) {
                    // Starts in the bottom row: 20 characters fill it and force a scroll, which
                    // changes what all five rows hold.
                    s.gotoXY(1, 5);
                    s.writeText(std::string(25, 'c'));
                  },
                  {5, 6, 7, 8, 9}},
        StampCase{"ClearWindow", [](Screen& s) { s.clearWindow(); }, {5, 6, 7, 8, 9}},
        StampCase{"DeleteLine", [](Screen& s) { s.deleteLine(); }, {7, 8, 9}},
        StampCase{"DeleteLineInAFullWidthWindow",
                  [](Screen& s) {
                    // Row 4 of a window starting at 20 is screen row 23. Rows 20 to 22 must keep
                    // their stamps, although a full-width window moves rows by reordering them.
                    s.setWindow(1, 20, 80, 25);
                    s.gotoXY(1, 4);
                    s.deleteLine();
                  },
                  {23, 24, 25}},
        StampCase{"LineEndAtTheBottom",
                  [](Screen& s) {
                    s.gotoXY(1, 5);
                    s.lineEnd();
                  },
                  {5, 6, 7, 8, 9}},
        StampCase{"BackspaceOverARowEnd",
                  [](Screen& s) {
                    // From the start of window row 2 the erased cell is the last one of row 1, so
                    // the row the cursor left is not stamped.
                    s.gotoXY(1, 2);
                    s.backspace();
                  },
                  {5}},
        StampCase{"CellWrittenDirectly", [](Screen& s) { s.cell(40, 20).ch = 'd'; }, {20}},
        StampCase{"CursorWindowAndColoursWriteNothing",
                  [](Screen& s) {
                    s.gotoXY(2, 2);
                    s.setTextColour(12);
                    s.setBackground(3);
                    s.setWindow(1, 1, 80, 25);
                    s.backspace();  // from the top-left corner: nothing
                  },
                  {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Copies carry the stamps with the cells; a row written in one copy, or in a
// screen made anew, has a stamp no other row has had.
TEST(Screen, RowStampsFollowCopiesAndNeverRepeat) {
  Screen a;
  Screen b = a;
  for (int y = 1; y <= Screen::kHeight; ++y) EXPECT_EQ(b.rowStamp(y), a.rowStamp(y));
  b.writeChar('x');
  EXPECT_NE(b.rowStamp(1), a.rowStamp(1));
  // If each screen counted its own writes, both copies could reach the same stamp with different
  // text in the row, and an assignment that skips rows with equal stamps would leave the wrong
  // text.
  a.writeChar('x');
  EXPECT_NE(a.rowStamp(1), b.rowStamp(1)) << "the same write in two copies is two writes";
  Screen fresh;
  for (int y = 1; y <= Screen::kHeight; ++y) {
    EXPECT_NE(fresh.rowStamp(y), a.rowStamp(y));
    EXPECT_NE(fresh.rowStamp(y), b.rowStamp(y));
  }
}

// An assignment copies only the rows whose stamps differ; the copy shows
// what the original shows whatever either did since, scrolled rows and a
// moved cursor included.
TEST(Screen, AnAssignedScreenShowsWhatItsOriginalShows) {
  Screen original;
  Screen copy;
  auto expectSame = [&](const char* after) {
    // The same `copy` is reused throughout, so each assignment meets a target that already shares
    // some rows and differs in others.
    copy = original;
    EXPECT_TRUE(copy == original) << after << "\n" << copy.picture() << "\n" << original.picture();
    for (int y = 1; y <= Screen::kHeight; ++y) EXPECT_EQ(copy.rowStamp(y), original.rowStamp(y));
  };
  original.writeText("first row");
  expectSame("a write");
  // A full-width window scrolls by turning its row order round.
  for (int i = 0; i < 30; ++i) original.writeLine("line " + std::to_string(i));
  expectSame("scrolling the whole screen");
  // The original doesn't change here: the assignment must undo the copy's own writes, window and
  // cursor.
  copy.setWindow(10, 5, 30, 12);
  copy.writeText("only in the copy");
  expectSame("writes into the copy alone");
  original.setWindow(2, 3, 40, 9);
  original.setBackground(4);
  original.clearWindow();
  original.gotoXY(3, 2);
  // This window is narrower than the screen, so whole rows can't just be reordered: the columns
  // beside it must stay where they are.
  original.deleteLine();
  expectSame("a window cleared and a line deleted");
  // Assigning through a reference avoids the warning that compilers can give for a plain `copy =
  // copy`.
  Screen& same = copy;
  copy = same;
  EXPECT_TRUE(copy == original) << "assigned to itself";
}

}  // namespace
}  // namespace pf
