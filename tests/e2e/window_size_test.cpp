// SPDX-License-Identifier: MIT
// The window's size end to end. A window too small for the field shows its
// request in the terminal's own colours on a cleared screen, whatever the
// program drew before, and the field comes back as it was once the window
// is large enough; a window that says it is huge costs the program no
// memory and shows the field at its top left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "compiled_terminfo.h"
#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

// The part of the field that an animation redraws on its own (x1 > x2: none).
struct Rect {
  int x1 = 1, y1 = 1, x2 = 0, y2 = 0;
  bool holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

struct RequestCase {
  const char* name;
  const char* program;
  const char* term;
  const char* shown;  // once this shows, the colourful first screen is up
  Rect animated;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// The title's bursts are written inside its black window.
constexpr Rect kTitleBursts{8, 6, 74, 12};

const RequestCase kRequestCases[] = {
    {"ProbeOn256Colours", TERMINAL_PROBE_BIN, "xterm-256color", "READY", {}},
    {"ProbeOnEightColours", TERMINAL_PROBE_BIN, "linux", "READY", {}},
    {"ProbeDrawnByCurses", TERMINAL_PROBE_BIN, kCursesOnlyTerminal, "READY", {}},
    {"GameTitleOn256Colours", PENTAFLASH_QUICK_BIN, "xterm-256color", "(Y/N)?", kTitleBursts},
    {"GameTitleOnScreen", PENTAFLASH_QUICK_BIN, "screen", "(Y/N)?", kTitleBursts},
};

// Whether two cells look the same to a player: a blank shows only its
// background.
bool looksSame(const TermCell& a, const TermCell& b) {
  if (a.ch != b.ch || a.bg != b.bg || a.reverse != b.reverse) return false;
  if (a.ch == U' ' && !a.reverse) return true;
  return a.fg == b.fg && a.bold == b.bold && a.blink == b.blink;
}

class SizeRequestShown : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SizeRequestShown, InTheTerminalsColoursAndTheFieldComesBack) {
  const RequestCase& c = GetParam();
  CompiledTerminfo terminfo(kCursesOnlySource);
  ASSERT_TRUE(terminfo.ok());
  DataFolder folder;
  PtyOptions options;
  options.program = c.program;
  options.folder = folder.path.string();
  options.term = c.term;
  options.env = {terminfo.setting(), "ASAN_OPTIONS=detect_leaks=0"};
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText(c.shown, 10000)) << t.screenText();
  t.settle();
  std::vector<TermCell> before;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) before.push_back(t.cell(x, y));
  int cursorX = t.cursorColumn(), cursorY = t.cursorRow();

  t.resize(20, 60);
  ASSERT_TRUE(t.waitForText("it has 60 columns and 20 rows.")) << t.screenText();
  EXPECT_EQ(t.row(1).substr(0, 31), "Please make this window larger.") << t.screenText();
  EXPECT_EQ(t.row(2).substr(0, 32), "It needs 80 columns and 25 rows;") << t.screenText();
  for (int y = 1; y <= 20; ++y) {
    for (int x = 1; x <= 60; ++x) {
      TermCell cell = t.cell(x, y);
      SCOPED_TRACE("column " + std::to_string(x) + ", row " + std::to_string(y));
      ASSERT_EQ(cell.fg, -1) << t.screenText();
      ASSERT_EQ(cell.bg, -1) << t.screenText();
      ASSERT_FALSE(cell.bold || cell.reverse || cell.blink);
      if (y > 3) {
        ASSERT_EQ(cell.ch, U' ') << "the screen is cleared\n" << t.screenText();
      }
    }
  }

  t.resize(25, 80);
  auto fieldBack = [&] {
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        if (c.animated.holds(x, y)) continue;
        if (!looksSame(t.cell(x, y), before[static_cast<size_t>((y - 1) * 80 + x - 1)])) {
          return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(t.waitUntil(fieldBack)) << t.screenText();
  if (c.animated.x1 > c.animated.x2) {
    EXPECT_EQ(t.cursorColumn(), cursorX);
    EXPECT_EQ(t.cursorRow(), cursorY);
  }
  t.send("\x03");
  auto status = t.waitExit(3000);
  EXPECT_TRUE(status && WIFSIGNALED(*status)) << describeStatus(status);
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
}

INSTANTIATE_TEST_SUITE_P(Programs, SizeRequestShown, ::testing::ValuesIn(kRequestCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Started in a window too small, a program asks at once, in the terminal's
// own colours, and draws its first screen once the window is large enough,
// on either way of drawing.
class StartedTooSmall : public ::testing::TestWithParam<const char*> {};

TEST_P(StartedTooSmall, AsksAtOnceThenDrawsTheField) {
  CompiledTerminfo terminfo(kCursesOnlySource);
  ASSERT_TRUE(terminfo.ok());
  DataFolder folder;
  PtyOptions options;
  options.program = TERMINAL_PROBE_BIN;
  options.folder = folder.path.string();
  options.term = GetParam();
  options.rows = 20;
  options.cols = 60;
  options.env = {terminfo.setting()};
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText("it has 60 columns and 20 rows.")) << t.screenText();
  EXPECT_EQ(t.row(1).substr(0, 31), "Please make this window larger.") << t.screenText();
  EXPECT_EQ(t.cell(1, 1).fg, -1);
  EXPECT_EQ(t.screenText().find("READY"), std::string::npos) << t.screenText();
  t.resize(25, 80);
  ASSERT_TRUE(t.waitForText("READY")) << t.screenText();
  EXPECT_EQ(t.row(1).substr(0, 7), "DEFAULT") << t.screenText();
  EXPECT_EQ(t.screenText().find("Please make"), std::string::npos) << t.screenText();
  EXPECT_NE(t.cell(80, 25).bg, -1) << t.screenText();
  t.send("x");
  auto status = t.waitExit();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 7) << describeStatus(status);
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
}

INSTANTIATE_TEST_SUITE_P(Drawing, StartedTooSmall,
                         ::testing::Values("xterm-256color", kCursesOnlyTerminal),
                         [](const auto& testInfo) {
                           return std::string(testInfo.index == 0 ? "TerminfoWriter" : "Curses");
                         });

// The most memory the process has held so far, in kB (-1: unknown).
long peakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct HugeWindow {
  const char* name;
  int rows, cols;
  bool toldByTheEnvironment;  // LINES and COLUMNS say so in a window of the emulator's size
  const char* term;
};

void PrintTo(const HugeWindow& w, std::ostream* os) { *os << w.name; }

const HugeWindow kHugeWindows[] = {
    {"Window10000x10000", 10000, 10000, false, "xterm-256color"},
    {"Window65535x65535", 65535, 65535, false, "xterm-256color"},
    {"Window65535ColumnsOf25Rows", 25, 65535, false, "xterm-256color"},
    {"EnvironmentSays10000x10000", 10000, 10000, true, "xterm-256color"},
    {"Window10000x10000DrawnByCurses", 10000, 10000, false, kCursesOnlyTerminal},
    {"Window65535x65535DrawnByCurses", 65535, 65535, false, kCursesOnlyTerminal},
};

class HugeWindowPlays : public ::testing::TestWithParam<HugeWindow> {
 protected:
  // The game's peak memory once its title shows, in a window of the given
  // size (0: the emulator's own, 100x30); the title is checked at the top
  // left of the emulator.
  long peakAtTitle(const HugeWindow& w, bool huge) {
    CompiledTerminfo terminfo(kCursesOnlySource);
    EXPECT_TRUE(terminfo.ok());
    DataFolder folder;
    PtyOptions options = quickGame(folder);
    options.term = w.term;
    options.rows = 30;
    options.cols = 100;
    options.env.push_back(terminfo.setting());
    if (huge && w.toldByTheEnvironment) {
      options.env.push_back("LINES=" + std::to_string(w.rows));
      options.env.push_back("COLUMNS=" + std::to_string(w.cols));
    } else if (huge) {
      options.windowRows = w.rows;
      options.windowCols = w.cols;
    }
    PtyTerminal t(options);
    bool titled = t.waitForText("(Y/N)?", 20000);
    EXPECT_TRUE(titled) << (huge ? "huge window" : "normal window") << "\n" << t.screenText();
    EXPECT_EQ(t.row(20).find(" WOULD YOU LIKE INSTRUCTIONS (Y/N)? "), 22u) << t.screenText();
    EXPECT_NE(t.cell(80, 25).bg, -1) << "the field reaches its last cell\n" << t.screenText();
    EXPECT_EQ(t.cell(81, 25).bg, -1) << "and nothing beside it\n" << t.screenText();
    long peak = titled ? peakKb(t.programPid()) : -1;
    t.send("\x03");
    t.waitExit(3000);
    return peak;
  }
};

TEST_P(HugeWindowPlays, AtTheTopLeftInTheMemoryOfAnOrdinaryWindow) {
  const HugeWindow& w = GetParam();
  long ordinary = peakAtTitle(w, false);
  long huge = peakAtTitle(w, true);
  ASSERT_GT(ordinary, 0);
  ASSERT_GT(huge, 0);
  RecordProperty("ordinary_window_peak_kb", std::to_string(ordinary));
  RecordProperty("huge_window_peak_kb", std::to_string(huge));
  // Anything kept per cell of such a window would take gigabytes.
  EXPECT_LT(huge, ordinary + 32 * 1024) << "peak kB: " << huge << " against " << ordinary;
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeWindowPlays, ::testing::ValuesIn(kHugeWindows),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pf::e2e
