// SPDX-License-Identifier: MIT
// The terminfo writer's bytes fed to a terminal emulator (libvterm) set up
// as the described terminal: after every frame the emulator shows what the
// screen holds, in the colours the colour table gives, and a frame sends
// little more than the cells that changed.
#include "terminal/terminfo_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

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

// A terminal description loaded as curses would load it, and an emulator
// of the terminal's size to show the writer's bytes.
class Described {
 public:
  explicit Described(const Kind& kind, int cols = Screen::kWidth, int rows = Screen::kHeight)
      : cols_(cols) {
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ok_ = terminfo::load(kind.term, devNull);
    ::close(devNull);
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, kind.unicode ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Described() {
    vterm_free(vt_);
    if (ok_) terminfo::unload();
  }
  bool ok() const { return ok_; }
  ColourDepth depth() const { return depthForColours(terminfo::number(terminfo::Num::colours)); }
  void show(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int x, int y) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c);
    return c;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  int cols() const { return cols_; }

 private:
  int cols_;
  bool ok_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

int colourIndex(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

// Where the emulator differs from the screen, in words; empty when it shows
// the screen. A blank shows only its background (and reverse video).
std::string differences(const Described& d, const Screen& screen, const ColourTable& table,
                        bool unicode) {
  std::ostringstream out;
  int shown = 0;
  for (int y = 1; y <= Screen::kHeight && shown < 5; ++y) {
    for (int x = 1; x <= Screen::kWidth && shown < 5; ++x) {
      const Cell& cell = screen.cell(x, y);
      TerminalColours want = table.colours(cell.attr);
      uint8_t code = want.invisible ? ' ' : cell.ch;
      char32_t ch = unicode ? pcToUnicode(code) : static_cast<char32_t>(pcToAscii(code));
      VTermScreenCell got = d.cell(x, y);
      char32_t gotCh = got.chars[0] == 0 ? U' ' : got.chars[0];
      int fg = colourIndex(got.fg, true), bg = colourIndex(got.bg, false);
      bool same = gotCh == ch && bg == want.bg && bool(got.attrs.reverse) == want.reverse;
      if (same && (ch != U' ' || want.reverse)) {
        same = fg == want.fg && bool(got.attrs.bold) == want.bold &&
               bool(got.attrs.blink) == want.blink;
      }
      if (!same) {
        ++shown;
        out << "(" << x << "," << y << "): wanted U+" << std::hex << unsigned(ch) << std::dec << " "
            << want.fg << "/" << want.bg << (want.bold ? " bold" : "")
            << (want.reverse ? " reverse" : "") << (want.blink ? " blink" : "") << ", shows U+"
            << std::hex << unsigned(gotCh) << std::dec << " " << fg << "/" << bg
            << (got.attrs.bold ? " bold" : "") << (got.attrs.reverse ? " reverse" : "")
            << (got.attrs.blink ? " blink" : "") << "\n";
      }
    }
  }
  VTermPos cursor = d.cursor();
  if (cursor.row + 1 != screen.cursorRow() || cursor.col + 1 != screen.cursorColumn()) {
    out << "cursor at (" << cursor.col + 1 << "," << cursor.row + 1 << "), wanted ("
        << screen.cursorColumn() << "," << screen.cursorRow() << ")\n";
  }
  return out.str();
}

// A writer for the described terminal, and the emulator that shows its
// bytes.
struct Drawing {
  explicit Drawing(const Kind& kind)
      : d(kind),
        table(d.depth()),
        writer(table, kind.unicode, terminfo::has(Str::origPair), d.cols()) {}
  Described d;
  ColourTable table;
  TerminfoWriter writer;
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

TEST_P(TerminfoWriterOn, EveryFrameShowsTheScreen) {
  Described d(GetParam());
  ASSERT_TRUE(d.ok()) << "no description of " << GetParam();
  ASSERT_TRUE(TerminfoWriter::suits(d.depth()));
  ColourTable table(d.depth());
  TerminfoWriter writer(table, GetParam().unicode, terminfo::has(Str::origPair), d.cols());
  Screen s = firstScreen();
  d.show(writer.frame(s, true));
  ASSERT_EQ(differences(d, s, table, GetParam().unicode), "") << "first frame\n" << s.picture();

  // Random changes, frame after frame: text in random colours anywhere,
  // windows scrolled and cleared, the cursor left anywhere.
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
    d.show(writer.frame(s, below(40) == 0));
    ASSERT_EQ(differences(d, s, table, GetParam().unicode), "") << "frame " << frame << "\n"
                                                                << s.picture();
  }
}

TEST_P(TerminfoWriterOn, SendsNoMoreThanTheChange) {
  Drawing drawing(GetParam());
  auto& [d, table, writer] = drawing;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  d.show(writer.frame(s, true));
  EXPECT_EQ(writer.frame(s, false), "") << "nothing changed, nothing sent";

  Screen one = s;
  one.setWindow(1, 1, 80, 25);
  one.gotoXY(60, 20);
  one.writeChar('Z');
  one.gotoXY(5, 3);
  std::string bytes = writer.frame(one, false);
  d.show(bytes);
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
  bytes = writer.frame(scrolled, false);
  d.show(bytes);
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
TEST_P(TerminfoWriterOn, FramesOfRunsAndErasesShowTheScreen) {
  Drawing drawing(GetParam());
  auto& [d, table, writer] = drawing;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  d.show(writer.frame(s, true));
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
    std::string bytes = writer.frame(s, below(40) == 0);
    d.show(bytes);
    ASSERT_EQ(differences(d, s, table, GetParam().unicode), "") << "frame " << frame << "\n"
                                                                << s.picture();
  }
}

// Frames from two screens in turn: each is shown whole, though neither was
// written between them.
TEST_P(TerminfoWriterOn, ScreensPresentedInTurnEachShowWhole) {
  Drawing drawing(GetParam());
  auto& [d, table, writer] = drawing;
  ASSERT_TRUE(d.ok());
  Screen first = firstScreen();
  Screen second = first;
  second.setWindow(1, 1, 80, 25);
  second.gotoXY(30, 7);
  second.writeText("ANOTHER SCREEN");
  for (const Screen* s : {&first, &second, &first, &second}) {
    d.show(writer.frame(*s, false));
    ASSERT_EQ(differences(d, *s, table, GetParam().unicode), "") << s->picture();
  }
}

// Text streamed through a window scrolls each row sideways: the rows are
// moved by deleting and inserting characters, so a scroll costs less than
// its changed cells, where the description has both.
TEST_P(TerminfoWriterOn, TextScrollingAlongTheRowsIsMovedNotRewritten) {
  Drawing drawing(GetParam());
  auto& [d, table, writer] = drawing;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  s.setWindow(8, 6, 74, 12);
  s.setBackground(0);
  s.clearWindow();
  s.setTextColour(13);
  const std::string text = "   STREAMING TEXT    ";
  for (int i = 0; i < 30; ++i) s.writeText(text);
  d.show(writer.frame(s, true));
  for (int scroll = 0; scroll < 4; ++scroll) {
    Screen before = s;
    for (int i = 0; i < 4; ++i) s.writeText(text);  // more than a row: the window scrolls
    std::string bytes = writer.frame(s, false);
    d.show(bytes);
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
// stream and the title's scroll): the terminal scrolls the region, and only
// the line that comes in is drawn.
TEST_P(TerminfoWriterOn, RowsScrolledUpAreScrolledByTheTerminal) {
  Drawing drawing(GetParam());
  auto& [d, table, writer] = drawing;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  s.setWindow(1, 5, 80, 20);
  s.setBackground(1);
  s.setTextColour(14);
  s.clearWindow();
  for (int i = 0; i < 16; ++i)
    s.writeText("LINE " + std::to_string(i) + std::string(40, '.') + "|");
  d.show(writer.frame(s, true));
  for (int scroll = 0; scroll < 3; ++scroll) {
    s.setWindow(1, 5, 80, 20);
    s.gotoXY(1, 1);
    s.deleteLine();
    s.gotoXY(1, 16);
    s.writeText("NEW " + std::to_string(scroll));
    std::string bytes = writer.frame(s, false);
    d.show(bytes);
    ASSERT_EQ(differences(d, s, table, GetParam().unicode), "") << s.picture();
    // Without back_color_erase the new line comes in blank in the terminal's
    // own colours, and its background is written.
    size_t most = terminfo::flag(Flag::backColourErase) ? 80 : 80 + 80;
    EXPECT_LE(bytes.size(), most) << "scroll " << scroll << ": the region, a line feed, a new line";
  }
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
  auto& [d, table, writer] = drawing;
  ASSERT_TRUE(d.ok());
  Screen s = firstScreen();
  d.show(writer.frame(s, true));
  change.change(s);
  std::string bytes = writer.frame(s, false);
  d.show(bytes);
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

// On a terminal larger than the field, what lies outside it keeps the
// terminal's own background, however the field is cleared and erased.
TEST(TerminfoWriter, LeavesTheTerminalOutsideTheFieldInItsOwnColours) {
  for (auto [cols, rows] : {std::pair{80, 30}, std::pair{90, 25}}) {
    SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
    Described d(Kind{"xterm-256color", true}, cols, rows);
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
    for (int y = 1; y <= rows; ++y)
      for (int x = y > Screen::kHeight ? 1 : Screen::kWidth + 1; x <= cols; ++x)
        ASSERT_EQ(colourIndex(d.cell(x, y).bg, false), -1) << "(" << x << "," << y << ")";
  }
}

// Where the description lacks what the writer needs, curses draws.
TEST(TerminfoWriter, LeavesTerminalsWithoutCursorAddressingToCurses) {
  Described d(Kind{"dumb", false});
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(TerminfoWriter::suits(ColourDepth::none));
}

TEST(TerminfoWriter, ParkingGivesTheNormalPenBack) {
  Described d(Kind{"xterm-256color", true});
  ASSERT_TRUE(d.ok());
  ColourTable table(ColourDepth::full256);
  TerminfoWriter writer(table, true, true, d.cols());
  d.show(writer.frame(firstScreen(), true));
  d.show(writer.park());
  d.show("x");
  VTermScreenCell after = d.cell(14, 14);  // where the cursor stood: the window's (5,3)
  EXPECT_EQ(after.chars[0], U'x');
  EXPECT_EQ(colourIndex(after.fg, true), -1);
  EXPECT_EQ(colourIndex(after.bg, false), -1);
  EXPECT_FALSE(after.attrs.bold);
  EXPECT_FALSE(after.attrs.blink);
}

}  // namespace
}  // namespace pf
