// SPDX-License-Identifier: MIT
// The terminal side end to end: the probe program and the real programs in
// a pseudo-terminal, as a player's terminal would show them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "compiled_terminfo.h"
#include "pty_terminal.h"
#include "support/audio_test_device.h"
#include "support/case_name.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// A fresh folder for the program to run in, removed afterwards.
class Folder {
 public:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "pf-e2e-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  void copyData() const {
    for (const auto& entry : fs::directory_iterator(PENTAFLASH_DATA_DIR)) {
      fs::copy(entry.path(), fs::path(path_) / entry.path().filename());
    }
  }

 private:
  std::string path_;
};

class TerminalTest : public ::testing::Test {
 protected:
  PtyTerminal& startProbe(PtyOptions options = {}) {
    options.program = TERMINAL_PROBE_BIN;
    options.folder = folder_.path();
    term_ = std::make_unique<PtyTerminal>(options);
    EXPECT_TRUE(term_->waitForText("READY")) << term_->screenText();
    return *term_;
  }
  // The screen, for failure messages.
  std::string picture() const { return term_ ? term_->screenText() : ""; }
  // Ends the probe with its x key and checks the way it left.
  void endProbe() {
    term_->send("x");
    auto status = term_->waitExit();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 7)
        << describeStatus(status) << "\n"
        << picture();
    EXPECT_EQ(term_->restoreProblems(), "") << picture();
  }

  Folder folder_;
  std::unique_ptr<PtyTerminal> term_;
};

// Colour numbers the probe draws its letters A-P in, and the backgrounds 0-7.
constexpr int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TEST_F(TerminalTest, VgaColoursFromThe256ColourPalette) {
  PtyTerminal& t = startProbe();
  for (int c = 0; c < 16; ++c) {
    TermCell cell = t.cell(1 + c, 2);
    EXPECT_EQ(cell.text(), std::string(1, static_cast<char>('A' + c)));
    EXPECT_EQ(cell.fg, k256[c]) << "colour " << c;
    EXPECT_EQ(cell.bg, k256[1]) << "colour " << c;
    EXPECT_FALSE(cell.bold) << "colour " << c;
  }
  for (int b = 0; b < 8; ++b) EXPECT_EQ(t.cell(1 + b, 3).bg, k256[b]) << "background " << b;
  EXPECT_EQ(t.cell(81 - 80, 25).bg, k256[1]) << "the field is blue to its last row\n" << picture();
  EXPECT_EQ(t.cell(80, 25).bg, k256[1]);
  endProbe();
}

TEST_F(TerminalTest, EightColoursShowTheBrightHalfAsBold) {
  for (const char* term : {"xterm", "linux", "screen"}) {
    SCOPED_TRACE(term);
    PtyOptions options;
    options.term = term;
    PtyTerminal& t = startProbe(options);
    for (int c = 0; c < 16; ++c) {
      TermCell cell = t.cell(1 + c, 2);
      EXPECT_EQ(cell.fg, kAnsi[c & 7]) << "colour " << c;
      EXPECT_EQ(cell.bold, c >= 8) << "colour " << c;
      EXPECT_EQ(cell.bg, kAnsi[1]) << "colour " << c;
    }
    for (int b = 0; b < 8; ++b) EXPECT_EQ(t.cell(1 + b, 3).bg, kAnsi[b]) << "background " << b;
    endProbe();
  }
}

// No 16-colour description ships with the system's terminfo: the test
// compiles one, xterm with the bright colours as SGR 90-97 and 100-107.
TEST_F(TerminalTest, SixteenColoursInAnsiOrder) {
  Folder terminfo;
  std::string source = terminfo.path() + "/sixteen.src";
  std::ofstream(source) << "xterm-sixteen|xterm with 16 colours,\n"
                           "\tcolors#16, pairs#256,\n"
                           "\tsetaf=\\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm,\n"
                           "\tsetab=\\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,\n"
                           "\tuse=xterm,\n";
  ASSERT_EQ(std::system(("tic -o " + terminfo.path() + " " + source).c_str()), 0);
  PtyOptions options;
  options.term = "xterm-sixteen";
  options.env = {"TERMINFO=" + terminfo.path()};
  PtyTerminal& t = startProbe(options);
  const int ansi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) {
    TermCell cell = t.cell(1 + c, 2);
    EXPECT_EQ(cell.fg, ansi16[c]) << "colour " << c;
    EXPECT_FALSE(cell.bold) << "colour " << c;
    EXPECT_EQ(cell.bg, kAnsi[1]) << "colour " << c;
  }
  for (int b = 0; b < 8; ++b) EXPECT_EQ(t.cell(1 + b, 3).bg, kAnsi[b]) << "background " << b;
  endProbe();
}

TEST_F(TerminalTest, MonochromeStaysReadable) {
  PtyOptions options;
  options.term = "vt100";
  PtyTerminal& t = startProbe(options);
  TermCell black = t.cell(1, 2), blue = t.cell(2, 2), white = t.cell(16, 2);
  EXPECT_EQ(black.text(), "A");
  EXPECT_TRUE(black.reverse) << "black on blue: dark text on a lighter ground";
  EXPECT_EQ(blue.text(), " ") << "blue on blue shows nothing, as in colour";
  EXPECT_EQ(white.text(), "P");
  EXPECT_TRUE(white.bold);
  EXPECT_FALSE(white.reverse);
  EXPECT_TRUE(t.cell(1, 4).blink);
  for (int x = 1; x <= 16; ++x) EXPECT_EQ(t.cell(x, 2).fg, -1) << "no colour is sent";
  endProbe();
}

TEST_F(TerminalTest, DefaultColoursBlinkAndGlyphs) {
  PtyTerminal& t = startProbe();
  EXPECT_EQ(t.row(1).substr(0, 7), "DEFAULT");
  TermCell d = t.cell(1, 1);
  EXPECT_EQ(d.fg, -1) << "text before any colour is set is in the terminal's own colours";
  EXPECT_EQ(d.bg, -1);
  TermCell blink = t.cell(1, 4);
  EXPECT_EQ(blink.text(), "B");
  EXPECT_TRUE(blink.blink);
  EXPECT_EQ(blink.fg, k256[14]);
  EXPECT_FALSE(t.cell(1, 2).blink);
  EXPECT_EQ(t.row(5).substr(0, std::string("»▀╔é☺").size()), "»▀╔é☺") << picture();
  endProbe();
}

TEST_F(TerminalTest, AsciiStandInsWithoutUtf8) {
  PtyOptions options;
  options.locale = "C";
  PtyTerminal& t = startProbe(options);
  EXPECT_EQ(t.row(5).substr(0, 5), ">\"+e@") << picture();
  for (int y = 1; y <= t.rows(); ++y) {
    for (int x = 1; x <= t.cols(); ++x) ASSERT_LT(t.cell(x, y).ch, 0x7Fu) << x << "," << y;
  }
  // A Latin-1 terminal sends é as one byte.
  t.send("\xe9");
  EXPECT_TRUE(t.waitForText("READY 130 ")) << picture();
  endProbe();
}

TEST_F(TerminalTest, KeysReachTheProgramAsPcCodes) {
  PtyTerminal& t = startProbe();
  t.send("a\x1b[A\x1bOP\x1b[21~\x1b[3~\xc3\xa9\x7f\r");
  EXPECT_TRUE(t.waitForText("READY 97 0 72 0 59 0 68 0 83 130 8 13 ")) << picture();
  t.send("\x1b");  // Escape alone
  EXPECT_TRUE(t.waitForText("13 27 ")) << picture();
  t.send("\x1b[99~\x1b[1;2Xq");  // unknown sequences leave no stray letters
  EXPECT_TRUE(t.waitForText("27 113 ")) << picture();
  endProbe();
}

// A frame that changes three cells sends about that much, not the screen.
TEST_F(TerminalTest, AFrameSendsOnlyTheChangedCells) {
  PtyTerminal& t = startProbe();
  size_t before = t.bytesReceived();
  t.send("a");
  ASSERT_TRUE(t.waitForText("READY 97 ")) << picture();
  size_t sent = t.bytesReceived() - before;
  EXPECT_GT(sent, 2u);
  EXPECT_LT(sent, 64u) << "the three cells \"97 \", their colours and a cursor move";
  endProbe();
}

// The bytes the terminal receives for the keys until the text shows, and
// the cells that look different afterwards, in how many rows.
struct Change {
  size_t sent = 0;
  int cells = 0, rows = 0;
};
Change typeAndCount(PtyTerminal& t, const std::string& keys, const std::string& text) {
  t.settle();
  std::vector<TermCell> before;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) before.push_back(t.cell(x, y));
  size_t bytesBefore = t.bytesReceived();
  t.send(keys);
  EXPECT_TRUE(t.waitForText(text)) << t.screenText();
  t.settle();
  Change c;
  c.sent = t.bytesReceived() - bytesBefore;
  for (int y = 1; y <= 25; ++y) {
    int inRow = 0;
    for (int x = 1; x <= 80; ++x) {
      const TermCell& a = before[static_cast<size_t>((y - 1) * 80 + x - 1)];
      TermCell b = t.cell(x, y);
      bool ink = a.ch != U' ' || b.ch != U' ';
      inRow += a.ch != b.ch || a.bg != b.bg || (ink && (a.fg != b.fg || a.bold != b.bold));
    }
    c.cells += inRow;
    c.rows += inRow > 0;
  }
  return c;
}

// Where a framed window's lines scroll up a row, the characters that
// changed are sent, not its rows again with their colours around every blank.
// Keys typed at once make one frame: the frames between would be covered
// before anyone could see them.
TEST_F(TerminalTest, AScrollingWindowSendsOnlyTheChangedCells) {
  PtyTerminal& t = startProbe();
  for (int i = 1; i <= 10; ++i) {
    t.send("w");
    ASSERT_TRUE(t.waitForText("NUMBER " + std::to_string(i))) << picture();
  }
  for (auto [keys, last] : {std::pair{"w", 11}, {"www", 14}}) {
    Change c = typeAndCount(t, keys, "NUMBER " + std::to_string(last));
    // A byte for each changed character, a cursor move for each row and a
    // colour or two.
    EXPECT_LE(c.sent, static_cast<size_t>(c.cells + 10 * c.rows + 40))
        << "\"" << keys << "\": " << c.cells << " cells changed in " << c.rows << " rows";
  }
  EXPECT_EQ(t.row(19).substr(9, 26), "A STREAMED LINE, NUMBER 14") << picture();
  EXPECT_EQ(t.row(12).substr(9, 26), "A STREAMED LINE, NUMBER 7 ") << picture();
  endProbe();
}

// A pause wakes the program at its end, not every tenth of a second on the
// way (counted as the times its main thread gave up the processor).
TEST_F(TerminalTest, APauseWakesTheProgramOnce) {
  PtyTerminal& t = startProbe();
  auto switches = [&] {
    std::ifstream status("/proc/" + std::to_string(t.programPid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1L;
  };
  t.pump(200);
  long before = switches();
  ASSERT_GE(before, 0);
  t.send("s");
  ASSERT_TRUE(t.waitForText("AWAKE")) << picture();
  long woken = switches() - before;
  EXPECT_LE(woken, 6) << "times the program woke during a 1.5 s pause";
  endProbe();
}

TEST_F(TerminalTest, KeysTypedDuringAPauseWaitInOrder) {
  PtyTerminal& t = startProbe();
  t.send("s");
  ASSERT_TRUE(t.waitForText("PAUSE")) << picture();
  t.send("a1z");
  EXPECT_TRUE(t.waitForText("AWAKE 97 49 122 ")) << picture();
  endProbe();
}

TEST_F(TerminalTest, ResizeSmallerAndBack) {
  PtyTerminal& t = startProbe();
  t.resize(20, 60);
  EXPECT_TRUE(t.waitForText("80 columns and 25 rows")) << picture();
  EXPECT_TRUE(t.waitForText("60 columns and 20 rows")) << picture();
  t.send("l");  // a key while too small waits for the field
  t.pump(100);
  EXPECT_EQ(t.screenText().find("108"), std::string::npos) << picture();
  t.resize(30, 100);
  ASSERT_TRUE(t.waitForText("READY 108 ")) << picture();
  EXPECT_EQ(t.row(1).substr(0, 7), "DEFAULT");
  EXPECT_EQ(t.cell(16, 2).fg, k256[15]) << picture();
  EXPECT_EQ(t.cell(80, 25).bg, k256[1]) << "the field is whole";
  EXPECT_EQ(t.cell(81, 25).bg, -1) << "beside the field is blank";
  EXPECT_EQ(t.cell(1, 26).bg, -1) << "below the field is blank";
  // A resize during line input loses nothing typed.
  t.send("ab");
  t.resize(25, 80);
  t.send("c\r");
  EXPECT_TRUE(t.waitForText("LINE=abc")) << picture();
  endProbe();
  // The prompt comes where the program's cursor stands, after its last
  // text, and nothing has scrolled.
  EXPECT_EQ(t.row(1).substr(0, 7), "DEFAULT") << picture();
  EXPECT_EQ(t.row(11).substr(0, 13), "LINE=abc 120 ") << picture();
  EXPECT_EQ(t.cursorRow(), 11);
  EXPECT_EQ(t.cursorColumn(), 14);
}

// Ctrl-Z stops the probe with the terminal given back, the shell draws,
// and fg brings the probe's screen back whole, its keys still arriving.
void stopDrawAndContinue(PtyTerminal& t) {
  t.send("\x1a");
  ASSERT_TRUE(t.waitStopped()) << t.screenText();
  t.pump(50);
  EXPECT_EQ(t.restoreProblems(), "") << "the terminal is the shell's while stopped";
  t.feedEmulator("\x1b[H\x1b[2Jshell was here");
  t.continueProgram();
  EXPECT_TRUE(t.waitUntil([&] { return t.row(1).substr(0, 7) == "DEFAULT"; })) << t.screenText();
  EXPECT_TRUE(t.waitForText("READY")) << t.screenText();
  EXPECT_EQ(t.screenText().find("shell was here"), std::string::npos) << t.screenText();
  t.send("a");
  EXPECT_TRUE(t.waitForText("READY 97 ")) << "keys still arrive after fg\n" << t.screenText();
}

TEST_F(TerminalTest, CtrlZSuspendsAndContinueRedraws) {
  PtyTerminal& t = startProbe();
  stopDrawAndContinue(t);
  endProbe();
}

// Where the terminfo writer cannot draw (the cursor wraps as soon as the
// last column is written), curses draws the same field, stops and comes back
// on Ctrl-Z and fg, and leaves the terminal as it found it.
TEST_F(TerminalTest, CursesDrawsWhereTheWriterCannot) {
  CompiledTerminfo terminfo(kCursesOnlySource);
  ASSERT_TRUE(terminfo.ok());
  PtyOptions options;
  options.term = kCursesOnlyTerminal;
  options.env = {terminfo.setting()};
  PtyTerminal& t = startProbe(options);
  EXPECT_EQ(t.row(1).substr(0, 7), "DEFAULT");
  for (int c = 0; c < 16; ++c) EXPECT_EQ(t.cell(1 + c, 2).fg, k256[c]) << "colour " << c;
  EXPECT_EQ(t.cell(80, 25).bg, k256[1]) << picture();
  stopDrawAndContinue(t);
  EXPECT_EQ(t.cell(16, 2).fg, k256[15]) << picture();
  endProbe();
}

// While the program plays, keys come one at a time and unechoed, Enter as
// CR, the signal keys as signals, and output goes out as written; on either
// way of drawing.
class LineModes : public TerminalTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineModes, WhileThePlayProgramsOwn) {
  CompiledTerminfo terminfo(kCursesOnlySource);
  ASSERT_TRUE(terminfo.ok());
  PtyOptions options;
  options.term = GetParam();
  options.env = {terminfo.setting()};
  PtyTerminal& t = startProbe(options);
  std::optional<termios> modes = t.lineModes();
  ASSERT_TRUE(modes);
  EXPECT_EQ(modes->c_lflag & (ICANON | ECHO | ECHONL), 0u);
  EXPECT_EQ(modes->c_lflag & (ISIG | NOFLSH), static_cast<tcflag_t>(ISIG | NOFLSH));
  EXPECT_EQ(modes->c_iflag & (ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(modes->c_oflag & ONLCR, 0u);
  EXPECT_EQ(modes->c_cc[VMIN], 1);
  EXPECT_EQ(modes->c_cc[VTIME], 0);
  t.send("\r");
  EXPECT_TRUE(t.waitForText("READY 13 ")) << picture();
  endProbe();
}

INSTANTIATE_TEST_SUITE_P(Drawing, LineModes,
                         ::testing::Values("xterm-256color", kCursesOnlyTerminal),
                         [](const auto& testInfo) {
                           return std::string(testInfo.index == 0 ? "TerminfoWriter" : "Curses");
                         });

// Time halted, stopped by Ctrl-Z until fg or waiting for a larger window,
// is not oversleep that the next pauses give back: after it the probe's
// deals go on 200 ms apart (the one interrupted finishing its time), not
// all at once.
struct Halt {
  const char* name;
  std::function<void(PtyTerminal&)> halt, resume;
};
void PrintTo(const Halt& h, std::ostream* os) { *os << h.name; }

const Halt kHalts[] = {
    {"CtrlZAndFg",
     [](PtyTerminal& t) {
       t.send("\x1a");
       ASSERT_TRUE(t.waitStopped());
     },
     [](PtyTerminal& t) { t.continueProgram(); }},
    {"TooSmallAWindow", [](PtyTerminal& t) { t.resize(20, 60); },
     [](PtyTerminal& t) { t.resize(25, 80); }},
};

struct AfterAHalt : TerminalTest, ::testing::WithParamInterface<Halt> {};

TEST_P(AfterAHalt, PausesGoOnAtTheirOwnPace) {
  const Halt& h = GetParam();
  PtyTerminal& t = startProbe();
  t.send("d");
  ASSERT_TRUE(t.waitForText("DEAL *")) << picture();
  h.halt(t);
  t.pump(1200);  // longer than all the pauses left
  h.resume(t);
  t.pump(150);  // less than one pause
  std::string shown = t.row(10);
  size_t stars = std::count(shown.begin(), shown.end(), '*');
  EXPECT_LE(stars, 2u) << "at most the interrupted pause has ended\n" << picture();
  EXPECT_TRUE(t.waitForText("****** DEALT")) << picture();
  endProbe();
}

INSTANTIATE_TEST_SUITE_P(Halts, AfterAHalt, ::testing::ValuesIn(kHalts),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(TerminalTest, CtrlCEndsAtOnceWithTheTerminalRestored) {
  PtyOptions taller;
  taller.rows = 30;  // room for the prompt below the whole field
  PtyTerminal& t = startProbe(taller);
  t.send("s");  // in the middle of a pause
  ASSERT_TRUE(t.waitForText("PAUSE"));
  t.send("\x03");
  auto status = t.waitExit(1000);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT)
      << describeStatus(status);
  EXPECT_EQ(t.restoreProblems(), "") << picture();
  EXPECT_EQ(t.screenText().find("AWAKE"), std::string::npos) << "ended before the pause did";
  EXPECT_EQ(t.row(1).substr(0, 7), "DEFAULT") << "the last picture stays";
  EXPECT_EQ(t.cursorRow(), 26) << "the prompt goes below the field";
}

// A program busy away from any wait is ended within about a second, with
// the terminal restored all the same.
TEST_F(TerminalTest, CtrlCEndsABusyProgram) {
  PtyTerminal& t = startProbe();
  t.send("b");
  ASSERT_TRUE(t.waitForText("BUSY")) << picture();
  t.send("\x03");
  auto status = t.waitExit(2500);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT)
      << describeStatus(status);
  EXPECT_EQ(t.screenText().find("DONE"), std::string::npos) << picture();
  EXPECT_EQ(t.restoreProblems(), "") << picture();
  EXPECT_EQ(t.cursorColumn(), 1);
}

TEST_F(TerminalTest, TermSignalEndsWithTheTerminalRestored) {
  PtyTerminal& t = startProbe();
  t.signal(SIGTERM);
  auto status = t.waitExit(2000);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)
      << describeStatus(status);
  EXPECT_EQ(t.restoreProblems(), "") << picture();
}

TEST_F(TerminalTest, ClosingTheTerminalEndsTheProgram) {
  PtyTerminal& t = startProbe();
  t.hangUp();
  auto status = t.waitExit(3000);
  ASSERT_TRUE(status) << "the program goes on without its terminal";
  EXPECT_TRUE(WIFSIGNALED(*status) || WEXITSTATUS(*status) != 0) << describeStatus(status);
}

TEST_F(TerminalTest, RuntimeErrorReportFollowsTheRestore) {
  PtyTerminal& t = startProbe();
  t.send("e");
  auto status = t.waitExit();
  ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 2);
  EXPECT_EQ(t.restoreProblems(), "") << picture();
  EXPECT_TRUE(t.waitForText("Runtime error 002 at probe of file \"none\".")) << picture();
  // The screen as it stood when the program failed, its key's code written
  // after its last wait included; then the report, where the program's
  // cursor stood, in the terminal's colours; the prompt's line follows.
  const std::string shown = "READY 101 Runtime error 002 at probe of file \"none\".";
  EXPECT_EQ(t.row(10).substr(0, shown.size()), shown) << picture();
  EXPECT_EQ(t.cell(11, 10).bg, -1);
  EXPECT_EQ(t.cell(10, 10).bg, k256[1]);
  EXPECT_EQ(t.row(1).substr(0, 7), "DEFAULT") << "nothing scrolled\n" << picture();
  EXPECT_EQ(t.cursorRow(), 11);
  EXPECT_EQ(t.cursorColumn(), 1);
}

// A terminal type the programs cannot draw on: each program says so, naming
// the type with its control bytes shown, draws nothing and ends with status 1.
struct RefusedType {
  const char* name;
  std::string term;
  std::string message;
};

const RefusedType kRefusedTypes[] = {
    {"unknown", "no-such-terminal",
     "cannot use a terminal of type \"no-such-terminal\": set TERM to the terminal's type"},
    {"no cursor addressing", "dumb",
     "cannot use a terminal of type \"dumb\": it cannot place the cursor"},
    {"no cursor addressing, colours", "xterm-nocup",
     "cannot use a terminal of type \"xterm-nocup\": it cannot place the cursor"},
    {"escape sequence in the type", "\x1b[31mRED\x1b[2J",
     "cannot use a terminal of type \"\\x1b[31mRED\\x1b[2J\": set TERM"},
};

TEST(RefusedTerminal, SaysSoShowingTheTypeAndEnds) {
  // xterm without its cursor addressing: colours, clearing and all the rest.
  Folder terminfo;
  std::string source = terminfo.path() + "/nocup.src";
  std::ofstream(source) << "xterm-nocup|xterm that cannot place the cursor,\n"
                           "\tcup@, hpa@, vpa@, use=xterm-256color,\n";
  ASSERT_EQ(std::system(("tic -o " + terminfo.path() + " " + source).c_str()), 0);
  for (const char* program : {TERMINAL_PROBE_BIN, PENTAFLASH_BIN, SHOWDOCS_BIN}) {
    for (const RefusedType& type : kRefusedTypes) {
      SCOPED_TRACE(std::string(program) + ", " + type.name);
      Folder folder;
      folder.copyData();
      PtyOptions options;
      options.program = program;
      options.folder = folder.path();
      options.term = type.term;
      options.env = {"TERMINFO=" + terminfo.path()};
      PtyTerminal t(options);
      auto status = t.waitExit();
      ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status);
      EXPECT_EQ(WEXITSTATUS(*status), 1);
      t.settle();
      std::string screen = t.screenText();
      std::string message = t.row(1) + t.row(2);  // it may wrap at the 80th column
      EXPECT_NE(message.find(type.message), std::string::npos) << screen;
      // The message alone, in the terminal's own colours, on an uncleared screen.
      EXPECT_EQ(t.row(1).substr(0, 6), "cannot") << screen;
      for (int x = 1; x <= t.cols(); ++x) EXPECT_EQ(t.cell(x, 1).fg, -1) << "column " << x;
      EXPECT_EQ(screen.find("READY"), std::string::npos) << screen;
    }
  }
}

// Stretches of a recording: silence, or a tone with its frequency.
struct Stretch {
  bool tone = false;
  double ms = 0;
  double hz = 0;
};

std::vector<Stretch> stretches(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  std::vector<Stretch> out;
  size_t i = 0;
  while (i < samples.size()) {
    bool tone = samples[i] != 0;
    size_t start = i, changes = 0;
    while (i < samples.size() && (samples[i] != 0) == tone) {
      if (tone && i > start && (samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
      ++i;
    }
    double ms = (i - start) / 48.0;
    out.push_back({tone, ms, tone ? changes / 2.0 / (ms / 1000) : 0});
  }
  return out;
}

std::string describe(const std::vector<Stretch>& found) {
  std::string text;
  for (const Stretch& s : found) {
    text += (s.tone ? std::to_string(static_cast<int>(s.hz)) + " Hz " : std::string("silence ")) +
            std::to_string(static_cast<int>(s.ms)) + " ms; ";
  }
  return text;
}

// The tones reach the audio device (ALSA's file plugin here); the audio
// library's messages never reach the screen; Ctrl-Z silences the held tone and fg
// brings it back (the recording only runs while the program does, so an
// unsilenced tone would show no gap at all).
TEST_F(TerminalTest, TonesReachTheAudioDeviceAndSuspendSilencesThem) {
  std::string file = folder_.path() + "/../pf-e2e-audio-" + std::to_string(::getpid()) + ".raw";
  PtyOptions options;
  options.env = {test_audio::recordingDevice(folder_.path(), file)};
  PtyTerminal& t = startProbe(options);
  EXPECT_EQ(t.screenText().find("ALSA"), std::string::npos) << picture();
  t.send("t");
  ASSERT_TRUE(t.waitForText("READY 116 ")) << picture();
  t.pump(100);
  t.send("h");
  ASSERT_TRUE(t.waitForText("116 104 ")) << picture();
  t.pump(200);
  t.send("\x1a");
  ASSERT_TRUE(t.waitStopped()) << picture();
  t.continueProgram();
  t.pump(200);
  endProbe();
  std::vector<Stretch> found = stretches(file);
  std::remove(file.c_str());
  std::vector<Stretch> tones;
  for (const Stretch& s : found) {
    if (s.tone) tones.push_back(s);
  }
  ASSERT_EQ(tones.size(), 3u) << describe(found);
  EXPECT_NEAR(tones[0].hz, 988, 988 * 0.02) << describe(found);
  EXPECT_NEAR(tones[0].ms, 100, 30) << describe(found);
  EXPECT_NEAR(tones[1].hz, 440, 440 * 0.02) << describe(found);
  EXPECT_NEAR(tones[2].hz, 440, 440 * 0.02) << describe(found);
  // Between the two halves of the held tone: silence.
  for (size_t i = 0; i + 2 < found.size(); ++i) {
    if (found[i].tone && found[i].hz > 400 && found[i].hz < 480) {
      ASSERT_FALSE(found[i + 1].tone);
      EXPECT_GE(found[i + 1].ms, 10) << describe(found);
      break;
    }
  }
}

// The programs refuse to run without a terminal and write nothing to it.
TEST(NotATerminal, ProgramsSayTheyNeedOne) {
  for (const char* program : {TERMINAL_PROBE_BIN, PENTAFLASH_BIN, SHOWDOCS_BIN}) {
    SCOPED_TRACE(program);
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    Folder folder;
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    auto readAll = [](int fd) {
      std::string text;
      char buffer[512];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
      ::close(fd);
      return text;
    };
    std::string stdoutText = readAll(out[0]);
    std::string stderrText = readAll(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << describeStatus(status);
    EXPECT_EQ(stdoutText, "");
    EXPECT_NE(stderrText.find("needs a terminal"), std::string::npos) << stderrText;
    EXPECT_TRUE(fs::is_empty(folder.path())) << "no file was touched";
  }
}

// The real programs: they start, draw their first screen, and leave the
// terminal restored when interrupted.
class Programs : public ::testing::TestWithParam<const char*> {};

TEST_P(Programs, FirstScreenShowsAndCtrlCRestores) {
  Folder folder;
  folder.copyData();
  PtyOptions options;
  options.program = GetParam();
  options.folder = folder.path();
  PtyTerminal t(options);
  bool drawn = t.waitUntil(
      [&] {
        for (int y = 1; y <= 25; ++y) {
          for (int x = 1; x <= 80; ++x) {
            TermCell c = t.cell(x, y);
            if (c.ch != U' ' || c.bg != -1) return true;
          }
        }
        return false;
      },
      5000);
  EXPECT_TRUE(drawn) << t.screenText();
  t.send("\x03");
  auto status = t.waitExit(3000);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT)
      << describeStatus(status) << "\n"
      << t.screenText();
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
}

INSTANTIATE_TEST_SUITE_P(All, Programs,
                         ::testing::Values(PENTAFLASH_BIN, PENTAFLASH_QUICK_BIN, SHOWDOCS_BIN),
                         [](const auto& instance) {
                           return test::identifierOf(fs::path(instance.param).filename().string());
                         });

bool mapsAudioLibrary(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libasound") != std::string::npos) return true;
  }
  return false;
}

struct AudioLoadCase {
  const char* program;
  const char* firstText;  // shown by the first screen
  bool loads;
};

void PrintTo(const AudioLoadCase& c, std::ostream* os) { *os << c.program; }

class AudioLibraryLoad : public ::testing::TestWithParam<AudioLoadCase> {};

// The programs start without the audio library: the game loads it on a
// thread of its own once its first screen shows, the viewer, which plays no
// tone, never does.
TEST_P(AudioLibraryLoad, OnlyTheGameLoadsItAfterItsFirstScreen) {
  const AudioLoadCase& c = GetParam();
  Folder folder;
  folder.copyData();
  PtyOptions options;
  options.program = c.program;
  options.folder = folder.path();
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText(c.firstText)) << t.screenText();
  t.send(" ");  // a key, which may lead to a tone
  bool loaded = false;
  for (int i = 0; i < 100 && !loaded; ++i) {
    t.pump(10);
    loaded = mapsAudioLibrary(t.programPid());
  }
  EXPECT_EQ(loaded, c.loads);
  t.send("\x03");
  t.waitExit(3000);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AudioLibraryLoad,
    ::testing::Values(AudioLoadCase{PENTAFLASH_BIN, "INSTRUCTIONS", true},
                      AudioLoadCase{SHOWDOCS_BIN, "THIS IS THE readme.txt FILE", false}),
    [](const auto& instance) { return std::string(instance.param.loads ? "Game" : "Viewer"); });

}  // namespace
}  // namespace pf::e2e
