// SPDX-License-Identifier: MIT
// The terminfo writer's bytes fed to a terminal emulator (libvterm) set up
// as the described terminal: after every frame the emulator shows what the
// screen holds, in the colours the colour table gives, and a frame sends
// little more than the cells that changed.
#include "terminal/terminfo_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "emulated_terminal.h"
#include "support/case_name.h"
#include "terminal/pc_charset.h"
#include "terminal/terminfo.h"

namespace pf {
namespace {

using terminfo::Flag;
using terminfo::Str;

struct Kind {
  const char* term;
  bool unicode;
};

std::ostream& operator<<(std::ostream& out, const Kind& k) {
  return out << k.term << (k.unicode ? " UTF-8" : " ASCII");
}

// A writer on an emulated terminal of the kind, which may do less than its
// description says.
struct Drawing : test::WriterOnTerminal {
  explicit Drawing(const Kind& kind, const test::TerminalModel& model = test::kLibvterm)
      : WriterOnTerminal(kind.term, kind.unicode, model) {}
};

// A screen as the programs draw them: text in the terminal's own colours,
// a coloured field with every colour on every background, blinking text,
// glyphs of the PC set and a framed window.
Screen firstScreen() {
  Screen s;
  s.writeText("DEFAULT");
  s.setWindow(1, 2, 80, 25);
  s.setBackground(1);
  s.setTextColour(15);
  s.clearWindow();
  for (int bg = 0; bg < 8; ++bg) {
    s.gotoXY(1, 1 + bg);
    s.setBackground(bg);
    for (int fg = 0; fg < 16; ++fg) {
      s.setTextColour(fg);
      s.writeChar(static_cast<uint8_t>('A' + fg));
      s.writeChar(' ');
    }
  }
  s.setBackground(1);
  s.setTextColour(14 + 128);
  s.gotoXY(40, 1);
  s.writeText("BLINK");
  s.setTextColour(15);
  s.gotoXY(40, 2);
  s.writeText("\xaf\xdf\xc9\xcd\xbb\x82\x01\xb0\xb1\xdb");
  s.setWindow(10, 12, 70, 20);
  s.setBackground(4);
  s.clearWindow();
  for (int i = 0; i < 9; ++i) s.writeLine("LINE " + std::to_string(i));
  s.gotoXY(5, 3);
  return s;
}

class TerminfoWriterOn : public ::testing::TestWithParam<Kind> {};

// Random changes, frame after frame: text in random colours anywhere,
// windows scrolled and cleared, the cursor left anywhere.
void randomFramesShow(Drawing& drawing) {
  auto& d = drawing.terminal;
  ASSERT_TRUE(d.ok());
  ASSERT_TRUE(TerminfoWriter::suits(d.depth()));
  Screen s = firstScreen();
  drawing.draw(s, true);
  ASSERT_EQ(differences(d, s, drawing.table, drawing.unicode), "") << "first frame\n"
                                                                   << s.picture();

  std::mt19937 random(16);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int frame = 0; frame < 200; ++frame) {
    int changes = 1 + below(6);
    for (int c = 0; c < changes; ++c) {
      int x1 = 1 + below(80), y1 = 1 + below(25);
      s.setWindow(x1, y1, x1 + below(81 - x1), y1 + below(26 - y1));
      s.setTextColour(below(16) + (below(8) == 0 ? 128 : 0));
      s.setBackground(below(8));
      switch (below(5)) {
        case 0:
          s.clearWindow();
          break;
        case 1:
          s.deleteLine();
          break;
        default: {
          std::string text;
          for (int n = below(12); n > 0; --n)
            text.push_back(static_cast<char>(below(3) ? ' ' + below(95) : below(256)));
          s.writeText(text);
        }
      }
    }
    drawing.draw(s, below(40) == 0);
    ASSERT_EQ(differences(d, s, drawing.table, drawing.unicode), "") << "frame " << frame << "\n"
                                                                     << s.picture();
  }
}

TEST_P(TerminfoWriterOn, EveryFrameShowsTheScreen) {
  Drawing drawing(GetParam());
  randomFramesShow(drawing);
}

TEST_P(TerminfoWriterOn, SendsNoMoreThanTheChange) {
  Drawing drawing(GetParam());
  auto& d = drawing.terminal;
  auto& table = drawing.table;
  auto& writer = drawing.writer;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  drawing.draw(s, true);
  EXPECT_EQ(writer.frame(s, false), "") << "nothing changed, nothing sent";

  Screen one = s;
  one.setWindow(1, 1, 80, 25);
  one.gotoXY(60, 20);
  one.writeChar('Z');
  one.gotoXY(5, 3);
  std::string bytes = drawing.draw(one, false);
  EXPECT_EQ(differences(d, one, table, GetParam().unicode), "");
  EXPECT_LE(bytes.size(), 40u) << "one cell: two cursor moves, its pen and its character";

  // The framed window scrolls up a row, as the round intro's stream does:
  // the changed characters are sent, not whole rows.
  Screen scrolled = one;
  scrolled.setWindow(10, 12, 70, 20);
  scrolled.setBackground(4);
  scrolled.setTextColour(15);
  scrolled.gotoXY(1, 1);
  scrolled.deleteLine();
  scrolled.gotoXY(1, 9);
  scrolled.writeText("LINE 9");
  int changed = 0;
  for (int y = 12; y <= 20; ++y)
    for (int x = 10; x <= 70; ++x) changed += one.cell(x, y) != scrolled.cell(x, y);
  bytes = drawing.draw(scrolled, false);
  EXPECT_EQ(differences(d, scrolled, table, GetParam().unicode), "");
  // Each changed cell a byte, each of the nine rows a move, one pen.
  EXPECT_LE(bytes.size(), static_cast<size_t>(changed + 9 * 10 + 40))
      << changed << " changed cells";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminfoWriterOn,
                         ::testing::Values(Kind{"xterm-256color", true}, Kind{"xterm", true},
                                           Kind{"linux", true}, Kind{"screen", true},
                                           Kind{"vt100", true}, Kind{"xterm-256color", false}),
                         test::PrintedName());

// Frames of the kinds that erasing and repeating change: long runs of one
// character, rows blanked to their end, blanks in the terminal's default
// colours and the whole screen cleared, frame after frame.
void framesOfRunsAndErasesShow(Drawing& drawing) {
  auto& d = drawing.terminal;
  auto& table = drawing.table;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  drawing.draw(s, true);
  std::mt19937 random(23);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int frame = 0; frame < 200; ++frame) {
    int x1 = 1 + below(80), y1 = 1 + below(25);
    switch (below(6)) {
      case 0: {  // a run of one character, up to the row's end and over it
        s.setWindow(1, 1, 80, 25);
        s.gotoXY(x1, y1);
        s.setTextColour(below(16));
        s.setBackground(below(8));
        s.writeText(std::string(static_cast<size_t>(1 + below(100)), below(3) ? ' ' : '='));
        break;
      }
      case 1:  // the row blanked from a column to its end
        s.setWindow(x1, y1, 80, y1);
        s.setBackground(below(8));
        s.clearWindow();
        break;
      case 2: {  // blanks in the terminal's own colours
        Screen plain;
        plain.setWindow(x1, y1, 80, y1);
        plain.clearWindow();
        for (int x = x1; x <= 80; ++x) s.cell(x, y1) = plain.cell(x, y1);
        break;
      }
      case 3:  // the whole screen cleared, now and then
        if (below(4) == 0) {
          s = below(2) ? Screen() : s;
          s.setWindow(1, 1, 80, 25);
          s.setBackground(below(8));
          s.clearWindow();
        }
        break;
      case 4: {  // a stream of one text through a window, scrolling it
        s.setWindow(x1, y1, std::min(80, x1 + 10 + below(60)), std::min(25, y1 + below(8)));
        s.setTextColour(below(16));
        s.setBackground(below(8));
        std::string text = "  STREAM " + std::string(static_cast<size_t>(below(9)), '*');
        for (int n = 1 + below(12); n > 0; --n) s.writeText(text);
        break;
      }
      default:  // a few characters anywhere
        s.setWindow(1, 1, 80, 25);
        s.gotoXY(x1, y1);
        s.setTextColour(below(16) + (below(8) == 0 ? 128 : 0));
        s.writeText(std::string(1, static_cast<char>(' ' + below(95))));
    }
    s.setWindow(1, 1, 80, 25);
    s.gotoXY(1 + below(80), 1 + below(25));
    drawing.draw(s, below(40) == 0);
    ASSERT_EQ(differences(d, s, table, drawing.unicode), "") << "frame " << frame << "\n"
                                                             << s.picture();
  }
}

TEST_P(TerminfoWriterOn, FramesOfRunsAndErasesShowTheScreen) {
  Drawing drawing(GetParam());
  framesOfRunsAndErasesShow(drawing);
}

// Frames from two screens in turn: each is shown whole, though neither was
// written between them.
TEST_P(TerminfoWriterOn, ScreensPresentedInTurnEachShowWhole) {
  Drawing drawing(GetParam());
  auto& d = drawing.terminal;
  auto& table = drawing.table;
  ASSERT_TRUE(d.ok());
  Screen first = firstScreen();
  Screen second = first;
  second.setWindow(1, 1, 80, 25);
  second.gotoXY(30, 7);
  second.writeText("ANOTHER SCREEN");
  for (const Screen* s : {&first, &second, &first, &second}) {
    drawing.draw(*s, false);
    ASSERT_EQ(differences(d, *s, table, GetParam().unicode), "") << s->picture();
  }
}

// Text streamed through a window scrolls each row sideways: the rows are
// moved by deleting and inserting characters, so a scroll costs less than
// its changed cells, where the description has both.
TEST_P(TerminfoWriterOn, TextScrollingAlongTheRowsIsMovedNotRewritten) {
  Drawing drawing(GetParam());
  auto& d = drawing.terminal;
  auto& table = drawing.table;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  s.setWindow(8, 6, 74, 12);
  s.setBackground(0);
  s.clearWindow();
  s.setTextColour(13);
  const std::string text = "   STREAMING TEXT    ";
  for (int i = 0; i < 30; ++i) s.writeText(text);
  drawing.draw(s, true);
  for (int scroll = 0; scroll < 4; ++scroll) {
    Screen before = s;
    for (int i = 0; i < 4; ++i) s.writeText(text);  // more than a row: the window scrolls
    std::string bytes = drawing.draw(s, false);
    ASSERT_EQ(differences(d, s, table, GetParam().unicode), "") << s.picture();
    int changed = 0;
    for (int y = 1; y <= Screen::kHeight; ++y)
      for (int x = 1; x <= Screen::kWidth; ++x) changed += before.cell(x, y) != s.cell(x, y);
    if (terminfo::has(Str::deleteChars) && terminfo::has(Str::insertChars)) {
      EXPECT_LT(bytes.size(), static_cast<size_t>(changed)) << "scroll " << scroll;
    }
  }
}

// A window as wide as the screen scrolled up a line (as the round intro's
// stream and the title's scroll): where the terminal can delete and insert
// lines, the band moves up by those, and only the line that comes in is
// drawn; elsewhere the rows' changed cells are.
TEST_P(TerminfoWriterOn, RowsScrolledUpAreMovedByTheTerminal) {
  Drawing drawing(GetParam());
  auto& d = drawing.terminal;
  auto& table = drawing.table;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  s.setWindow(1, 5, 80, 20);
  s.setBackground(1);
  s.setTextColour(14);
  s.clearWindow();
  for (int i = 0; i < 16; ++i)
    s.writeText("LINE " + std::to_string(i) + std::string(40, '.') + "|");
  drawing.draw(s, true);
  for (int scroll = 0; scroll < 3; ++scroll) {
    Screen before = s;
    s.setWindow(1, 5, 80, 20);
    s.gotoXY(1, 1);
    s.deleteLine();
    s.gotoXY(1, 16);
    s.writeText("NEW " + std::to_string(scroll));
    std::string bytes = drawing.draw(s, false);
    ASSERT_EQ(differences(d, s, table, GetParam().unicode), "") << s.picture();
    if (!terminfo::has(Str::deleteLine) || !terminfo::has(Str::insertLine)) {
      int changed = 0;
      for (int y = 5; y <= 20; ++y)
        for (int x = 1; x <= 80; ++x) changed += before.cell(x, y) != s.cell(x, y);
      EXPECT_LE(bytes.size(), static_cast<size_t>(changed + 16 * 10 + 40)) << "scroll " << scroll;
      continue;
    }
    // The line comes in blank in the terminal's own colours, and its
    // background is erased (or, without back_color_erase, written).
    size_t most = terminfo::flag(Flag::backColourErase) ? 80 : 80 + 80;
    EXPECT_LE(bytes.size(), most) << "scroll " << scroll << ": two lines moved, a new line";
  }
}

// Rows scrolled up where the rows below them are erased in the same frame:
// a row that should hold what the row below it held is not what that row
// shows once the erase has reached it, and is drawn.
TEST_P(TerminfoWriterOn, RowsScrolledUpOverRowsErasedBelowShowTheScreen) {
  Drawing drawing(GetParam());
  auto& d = drawing.terminal;
  ASSERT_TRUE(d.ok());
  for (int erasedFrom : {8, 12, 13, 20}) {
    Screen s;
    s.setBackground(1);
    s.setTextColour(14);
    s.clearWindow();
    s.setWindow(1, 5, 80, 20);
    for (int i = 0; i < 16; ++i)
      s.writeText("ROW " + std::to_string(i) + std::string(60, '-') + "|");
    drawing.draw(s, true);
    s.setWindow(1, 5, 80, 20);
    s.gotoXY(1, 1);
    s.deleteLine();
    s.setWindow(1, erasedFrom, 80, 25);
    s.clearWindow();
    drawing.draw(s, false);
    EXPECT_EQ(differences(d, s, drawing.table, GetParam().unicode), "")
        << "erased from row " << erasedFrom << "\n"
        << s.picture();
  }
}

// The random frames on terminals that do less than xterm-256color's
// description says.
class TerminfoWriterOnModel : public ::testing::TestWithParam<const test::TerminalModel*> {};

TEST_P(TerminfoWriterOnModel, EveryFrameShowsTheScreen) {
  Drawing drawing(Kind{"xterm-256color", true}, *GetParam());
  randomFramesShow(drawing);
}

TEST_P(TerminfoWriterOnModel, FramesOfRunsAndErasesShowTheScreen) {
  Drawing drawing(Kind{"xterm-256color", true}, *GetParam());
  framesOfRunsAndErasesShow(drawing);
}

INSTANTIATE_TEST_SUITE_P(Models, TerminfoWriterOnModel, ::testing::ValuesIn(test::kModels),
                         [](const auto& info) {
                           std::string name = info.param->name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Whether bytes hold a control sequence with this final byte and no
// private mark (CSI n b is a repeat, CSI K an erase to the line's end).
bool hasSequence(const std::string& bytes, char final) {
  for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= ';') ++j;
    if (j < bytes.size() && bytes[j] == final) return true;
  }
  return false;
}

// A row of one character after the first frame: repeated only where the
// terminal answered that it repeats.
TEST(TerminfoWriter, RepeatsACharacterOnlyWhereTheTerminalShowedItDoes) {
  for (const test::TerminalModel* model : {&test::kLibvterm, &test::kNoRepeat}) {
    SCOPED_TRACE(model->name);
    Drawing drawing(Kind{"xterm-256color", true}, *model);
    Screen s = firstScreen();
    std::string first = drawing.draw(s, true);
    EXPECT_NE(first.find(terminfo::bytes(Str::cursorReport)), std::string::npos)
        << "the first frame asks";
    EXPECT_FALSE(drawing.writer.awaitingReplies());
    s.setWindow(1, 1, 80, 25);
    s.gotoXY(10, 24);
    s.writeText(std::string(60, '='));
    std::string bytes = drawing.draw(s);
    EXPECT_EQ(differences(drawing.terminal, s, drawing.table, true), "");
    EXPECT_EQ(hasSequence(bytes, 'b'), model->repeats) << bytes.size() << " bytes";
  }
}

// GNU screen under TERM=xterm-256color names itself: the field is drawn
// again at once, and from then on nothing is erased in a colour.
TEST(TerminfoWriter, ATerminalThatSaysItIsScreenIsDrawnAgainWithoutColouredErases) {
  Drawing drawing(Kind{"xterm-256color", true}, test::kGnuScreen);
  Screen s = firstScreen();
  size_t first = drawing.draw(s, true).size();
  EXPECT_GT(drawing.bytesSent, first) << "drawn again whole";
  EXPECT_EQ(differences(drawing.terminal, s, drawing.table, true), "");
  s.setWindow(1, 22, 80, 22);
  s.setBackground(4);
  s.clearWindow();
  std::string bytes = drawing.draw(s);
  EXPECT_EQ(differences(drawing.terminal, s, drawing.table, true), "");
  EXPECT_FALSE(hasSequence(bytes, 'K'));
  EXPECT_FALSE(hasSequence(bytes, 'X'));
}

// Only the first frame clears the screen as a whole: tmux keeps a screen
// cleared so (from its first cell) in the pane's history, so a field drawn
// again whole (after a resize) is erased from its second cell.
TEST(TerminfoWriter, OnlyTheFirstFrameClearsTheScreenAsAWhole) {
  Drawing drawing(Kind{"xterm-256color", true});
  Screen s = firstScreen();
  std::string clear = terminfo::bytes(Str::clearScreen);
  EXPECT_NE(drawing.draw(s, true).find(clear), std::string::npos);
  for (int again = 0; again < 2; ++again) {
    s.setWindow(1, 1, 80, 25);
    s.setBackground(again);
    s.clearWindow();
    s.writeText("AGAIN");
    std::string bytes = drawing.draw(s, true);
    EXPECT_EQ(bytes.find(clear), std::string::npos);
    EXPECT_EQ(differences(drawing.terminal, s, drawing.table, true), "") << s.picture();
  }
  EXPECT_EQ(drawing.terminal.wholeScreenErases(), 1);
}

// The lengths of the description's sequences, for what a change may cost.
struct SequenceCosts {
  size_t move, pen, el, ech, rep;
  bool bce;
};

SequenceCosts sequenceCosts(int run) {
  auto none = [](size_t n) { return n == 0 ? size_t{1000} : n; };
  SequenceCosts c{};
  c.move = terminfo::bytes(Str::cursorAddress, 24, 79).size();
  c.pen = terminfo::bytes(Str::exitAttributes).size() + terminfo::bytes(Str::bold).size() +
          terminfo::bytes(Str::blink).size() + 2 * terminfo::bytes(Str::foreground, 255).size();
  c.el = none(terminfo::bytes(Str::clearToEol).size());
  c.ech = none(terminfo::bytes(Str::eraseChars, run).size());
  c.rep = none(terminfo::bytes(Str::repeatChar, '=', run).size());
  c.bce = terminfo::flag(Flag::backColourErase);
  return c;
}

// A change, and the most it may cost on a terminal with these sequences.
struct ChangeCase {
  const char* name;
  std::function<void(Screen&)> change;
  std::function<size_t(const SequenceCosts&)> most;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) { return out << c.name; }

// Blanks in the background the field has: the ones the terminal erases to
// where it erases in the pen's colour.
void blanks(Screen& s, int x1, int y, int x2, int bg) {
  s.setWindow(x1, y, x2, y);
  s.setBackground(bg);
  s.clearWindow();
  s.setWindow(1, 1, 80, 25);
  s.gotoXY(5, 3);
}

const ChangeCase kChanges[] = {
    {"RunOfBlanksInARow", [](Screen& s) { blanks(s, 10, 22, 69, 4); },
     [](const SequenceCosts& c) {
       return 2 * c.move + c.pen + std::min({c.rep, c.bce ? c.ech + c.move : 1000, size_t{60}});
     }},
    {"BlankRowEnd", [](Screen& s) { blanks(s, 12, 23, 80, 4); },
     [](const SequenceCosts& c) {
       return 2 * c.move + c.pen + std::min({c.rep, c.bce ? c.el : 1000, size_t{69}});
     }},
    {"RepeatedCharacter",
     [](Screen& s) {
       s.setWindow(1, 1, 80, 25);
       s.setBackground(4);
       s.setTextColour(14);
       s.gotoXY(10, 24);
       s.writeText(std::string(60, '='));
       s.gotoXY(5, 3);
     },
     [](const SequenceCosts& c) { return 2 * c.move + c.pen + std::min(c.rep, size_t{60}); }},
    {"RowInTheDefaultColoursErased",
     [](Screen& s) {
       Screen plain;
       for (int x = 1; x <= 80; ++x) s.cell(x, 2) = plain.cell(x, 2);
     },
     [](const SequenceCosts& c) { return 2 * c.move + c.pen + c.el; }},
    {"WholeScreenCleared",
     [](Screen& s) {
       s.setWindow(1, 1, 80, 25);
       s.setBackground(1);
       s.clearWindow();
       s.writeText("CLEARED");
     },
     [](const SequenceCosts& c) {
       return c.bce ? 2 * c.move + 2 * c.pen + 20 + 7 : size_t{2000} + 2 * c.move + 2 * c.pen;
     }},
    {"WholeScreenClearedToTheDefaultColours",
     [](Screen& s) {
       s = Screen();
       s.writeText("CLEARED");
     },
     [](const SequenceCosts& c) { return 2 * c.move + 2 * c.pen + 20 + 7; }},
};

class TerminfoWriterChange : public ::testing::TestWithParam<std::tuple<Kind, ChangeCase>> {};

// A change sends no more than its sequences need: runs go out as one erase
// or one repeated character where the description has them.
TEST_P(TerminfoWriterChange, CostsNoMoreThanItsSequences) {
  const auto& [kind, change] = GetParam();
  Drawing drawing(kind);
  auto& d = drawing.terminal;
  auto& table = drawing.table;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  drawing.draw(s, true);
  change.change(s);
  std::string bytes = drawing.draw(s, false);
  EXPECT_EQ(differences(d, s, table, kind.unicode), "") << s.picture();
  EXPECT_LE(bytes.size(), change.most(sequenceCosts(60)));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminfoWriterChange,
    ::testing::Combine(::testing::Values(Kind{"xterm-256color", true}, Kind{"linux", true},
                                         Kind{"screen", true}, Kind{"vt100", true}),
                       ::testing::ValuesIn(kChanges)),
    [](const auto& testInfo) {
      std::string name =
          std::get<0>(testInfo.param).term + std::string("_") + std::get<1>(testInfo.param).name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Where the rows from some cell to the field's end should all be blanks of
// one background, and more than one row of them needs it, they are erased
// below in one; only where the erase leaves that background, and never
// from the first cell, which tmux would keep in the pane's history.
struct EraseCase {
  const char* name;
  const char* term;
  const test::TerminalModel* model;
  std::function<void(Screen&)> change;
  bool erasesBelow;
};

std::ostream& operator<<(std::ostream& out, const EraseCase& c) { return out << c.name; }

// Rows y1 to y2 blanked in the background (the terminal's own where bg < 0).
void blankRows(Screen& s, int y1, int y2, int bg) {
  Screen plain;
  s.setWindow(1, y1, 80, y2);
  s.setBackground(std::max(bg, 0));
  s.clearWindow();
  for (int y = y1; y <= y2 && bg < 0; ++y)
    for (int x = 1; x <= 80; ++x) s.cell(x, y) = plain.cell(x, y);
  s.setWindow(1, 1, 80, 25);
  s.gotoXY(5, 3);
}

const EraseCase kEraseCases[] = {
    {"RowsToTheEndInAColour", "xterm-256color", &test::kLibvterm,
     [](Screen& s) { blankRows(s, 18, 25, 4); }, true},
    {"FromTheMiddleOfARow", "xterm-256color", &test::kLibvterm,
     [](Screen& s) {
       blankRows(s, 19, 25, 1);
       s.setWindow(40, 18, 80, 18);
       s.setBackground(1);
       s.clearWindow();
     },
     true},
    {"TheWholeScreenInAColour", "xterm-256color", &test::kLibvterm,
     [](Screen& s) { blankRows(s, 1, 25, 4); }, true},
    {"RowsToTheEndWithoutBackColourErase", "screen", &test::kGnuScreen,
     [](Screen& s) { blankRows(s, 18, 25, 4); }, false},
    {"RowsToTheEndOnATerminalThatSaysItIsScreen", "xterm-256color", &test::kGnuScreen,
     [](Screen& s) { blankRows(s, 18, 25, 4); }, false},
    {"RowsToTheEndInTheDefaultColoursWithoutBackColourErase", "screen", &test::kGnuScreen,
     [](Screen& s) { blankRows(s, 18, 25, -1); }, true},
    {"OnlyTheLastRow", "xterm-256color", &test::kLibvterm,
     [](Screen& s) { blankRows(s, 25, 25, 4); }, false},
    {"BlankRowsWithTextBelow", "xterm-256color", &test::kLibvterm,
     [](Screen& s) {
       blankRows(s, 18, 25, 4);
       s.gotoXY(70, 25);
       s.writeText("TEXT");
     },
     false},
    {"AnotherBackgroundOnTheLastRow", "xterm-256color", &test::kLibvterm,
     [](Screen& s) {
       blankRows(s, 18, 24, 4);
       blankRows(s, 25, 25, 2);
     },
     false},
};

class TerminfoWriterEraseBelow : public ::testing::TestWithParam<EraseCase> {};

TEST_P(TerminfoWriterEraseBelow, ErasesBelowOnlyWhereItIsExact) {
  const EraseCase& c = GetParam();
  Drawing drawing(Kind{c.term, true}, *c.model);
  ASSERT_TRUE(drawing.terminal.ok());
  Screen s = firstScreen();
  drawing.draw(s, true);
  drawing.draw(s);  // anything the terminal's answers asked for
  c.change(s);
  std::string bytes = drawing.draw(s);
  EXPECT_EQ(differences(drawing.terminal, s, drawing.table, true), "") << s.picture();
  EXPECT_EQ(hasSequence(bytes, 'J'), c.erasesBelow) << bytes.size() << " bytes";
  EXPECT_EQ(drawing.terminal.wholeScreenErases(), 1) << "only the first frame's clear";
  if (c.erasesBelow) {
    SequenceCosts costs = sequenceCosts(60);
    EXPECT_LE(bytes.size(), 2 * costs.move + costs.pen + 2 * costs.el + 41);
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, TerminfoWriterEraseBelow, ::testing::ValuesIn(kEraseCases),
                         test::PrintedName());

// A cell written in the terminal's last column leaves the cursor in the
// margin, where terminals differ; a carriage return still takes it to the
// first column of its row, so the next row is reached without an absolute
// move.
TEST(TerminfoWriter, ReachesTheNextRowFromTheMarginByCarriageReturn) {
  Drawing drawing(Kind{"xterm-256color", true});
  Screen s = firstScreen();
  drawing.draw(s, true);
  s.setWindow(1, 1, 80, 25);
  s.gotoXY(74, 5);
  drawing.draw(s);
  s.writeText("ABCDEFG");
  s.gotoXY(3, 6);
  s.writeText("XY");
  std::string bytes = drawing.draw(s);
  EXPECT_EQ(differences(drawing.terminal, s, drawing.table, true), "") << s.picture();
  EXPECT_FALSE(hasSequence(bytes, 'H')) << "no absolute move: " << bytes.size() << " bytes";
}

// Leaving gives the terminal its normal attributes and its own colours back
// and leaves the cursor where asked, moving it only where it is not.
TEST(TerminfoWriter, LeavingMovesTheCursorOnlyWhereItIsNotAlready) {
  for (auto [x, y] : {std::pair{14, 14}, std::pair{1, 25}, std::pair{80, 1}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    Drawing drawing(Kind{"xterm-256color", true});
    drawing.draw(firstScreen(), true);  // its cursor at (14,14), in a coloured pen
    std::string bytes = drawing.writer.leaving(x, y);
    if (x == 14 && y == 14) {
      EXPECT_EQ(bytes, terminfo::bytes(Str::exitAttributes));
    }
    drawing.terminal.show(bytes);
    EXPECT_EQ(drawing.terminal.cursorColumn(), x);
    EXPECT_EQ(drawing.terminal.cursorRow(), y);
    drawing.terminal.show("x");
    auto after = drawing.terminal.cell(x, y);
    EXPECT_EQ(after.ch, U'x');
    EXPECT_EQ(after.fg, -1);
    EXPECT_EQ(after.bg, -1);
    EXPECT_FALSE(after.bold);
  }
}

// On a terminal larger than the field, what lies outside it keeps the
// terminal's own background, however the field is cleared and erased.
TEST(TerminfoWriter, LeavesTheTerminalOutsideTheFieldInItsOwnColours) {
  for (auto [cols, rows] : {std::pair{80, 30}, std::pair{90, 25}}) {
    SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
    test::EmulatedTerminal d("xterm-256color", true, test::kLibvterm, cols, rows);
    ASSERT_TRUE(d.ok());
    ColourTable table(ColourDepth::full256);
    TerminfoWriter writer(table, true, true, cols, rows);
    Screen s;
    s.setBackground(4);
    s.clearWindow();
    s.writeText("FIELD");
    d.show(writer.frame(s, true));
    s.setWindow(1, 10, 80, 10);
    s.setBackground(2);
    s.clearWindow();
    d.show(writer.frame(s, false));
    EXPECT_EQ(differences(d, s, table, true), "");
    // Rows to the field's end in one background: erasing below would reach
    // beyond the field.
    s.setWindow(1, 14, 80, 25);
    s.setBackground(3);
    s.clearWindow();
    d.show(writer.frame(s, false));
    EXPECT_EQ(differences(d, s, table, true), "");
    for (int y = 1; y <= rows; ++y)
      for (int x = y > Screen::kHeight ? 1 : Screen::kWidth + 1; x <= cols; ++x)
        ASSERT_EQ(d.cell(x, y).bg, -1) << "(" << x << "," << y << ")";
  }
}

// Where the description lacks what the writer needs, curses draws.
TEST(TerminfoWriter, LeavesTerminalsWithoutCursorAddressingToCurses) {
  test::EmulatedTerminal d("dumb", false);
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(TerminfoWriter::suits(ColourDepth::none));
}

TEST(TerminfoWriter, ParkingGivesTheNormalPenBack) {
  Drawing drawing(Kind{"xterm-256color", true});
  auto& d = drawing.terminal;
  ASSERT_TRUE(d.ok());
  drawing.draw(firstScreen(), true);
  d.show(drawing.writer.park());
  d.show("x");
  auto after = d.cell(14, 14);  // where the cursor stood: the window's (5,3)
  EXPECT_EQ(after.ch, U'x');
  EXPECT_EQ(after.fg, -1);
  EXPECT_EQ(after.bg, -1);
  EXPECT_FALSE(after.bold);
  EXPECT_FALSE(after.blink);
}

}  // namespace
}  // namespace pf
