// SPDX-License-Identifier: MIT
// The game in a pane of a real tmux server of the test's own: a minute of
// the title (its time sped up tenfold by libfaketime) and a whole quick
// game (in real time: libfaketime does not reach the deadline timer of a
// long pause) add nothing to the pane's scrollback. tmux keeps every line that a
// line feed pushes out of a scroll region, so a writer that scrolled that
// way would fill the player's history with the title's rows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// What a command printed, its trailing line end dropped.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A word list whose every line is "crane", so the bonus word is known.
struct GameFolder : DataFolder {
  GameFolder() {
    std::string words;
    for (int i = 0; i < 795; ++i) words += "crane\r\n";
    writeFile(path / "WORDS", words);
  }
};

// The game in a pane of a tmux server of its own, seen through a client
// attached in a pseudo-terminal; the folder holds the server's socket and
// configuration, so every test has its own.
class GameInTmux {
 public:
  // shellLines, if any, are printed in the pane before the game starts, as
  // a shell's would be.
  GameInTmux(const GameFolder& folder, const std::string& paneTerm, bool fasterClock,
             const std::string& shellLines = "") {
    socket_ = (folder.path / "tmux.socket").string();
    std::string config = (folder.path / "tmux.conf").string();
    writeFile(config, "set -g status off\nset -g default-terminal " + paneTerm +
                          "\nset -g history-limit 10000\n");
    PtyOptions options;
    options.program = "tmux";
    options.folder = folder.path.string();
    // libfaketime is preloaded ahead of the sanitizers' runtime in the test
    // build; tmux hands its environment on to the pane.
    options.env = {"ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    options.args = {"-S", socket_, "-f", config, "new-session", "-s", "pf", "-x", "80", "-y", "25"};
    if (!shellLines.empty())
      options.args.insert(options.args.end(),
                          {"sh", "-c", "printf '" + shellLines + "'; exec \"$0\" \"$@\""});
    // libfaketime is loaded by hand: the faketime command, killed with the
    // server, would leave its shared memory behind.
    if (fasterClock)
      options.args.insert(options.args.end(), {"env", std::string("LD_PRELOAD=") + FAKETIME_LIBRARY,
                                               "FAKETIME=+0 x10"});
    options.args.push_back(PENTAFLASH_QUICK_BIN);
    term_ = std::make_unique<PtyTerminal>(options);
  }
  ~GameInTmux() {
    output("tmux -S " + socket_ + " kill-server 2>/dev/null");
    term_.reset();
  }
  GameInTmux(const GameInTmux&) = delete;
  GameInTmux& operator=(const GameInTmux&) = delete;

  PtyTerminal& terminal() { return *term_; }
  // The pane's lines of history.
  std::string history() const {
    return output("tmux -S " + socket_ + " display-message -p -t pf '#{history_size}' 2>&1");
  }
  // The text of those lines.
  std::string historyText() const {
    return output("tmux -S " + socket_ + " capture-pane -p -t pf -S - -E -1 2>&1");
  }

 private:
  std::string socket_;
  std::unique_ptr<PtyTerminal> term_;
};

class TitleInTmux : public ::testing::TestWithParam<const char*> {};

TEST_P(TitleInTmux, AddsNothingToTheScrollbackInAMinute) {
  GameFolder folder;
  GameInTmux game(folder, GetParam(), true);
  PtyTerminal& t = game.terminal();
  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << t.screenText();
  ASSERT_EQ(game.history(), "0") << "the pane had history before the title";
  t.pump(6500);  // a minute and more of the title on the game's clock
  EXPECT_EQ(game.history(), "0") << "after a minute of the title";
  // A window made wider: the field is drawn again whole. (Made narrower,
  // tmux itself rewraps the pane's lines, which is no drawing of the game.)
  t.resize(25, 81);
  t.pump(300);
  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS")) << t.screenText();
  EXPECT_EQ(game.history(), "0") << "after the field was drawn again whole";
  t.send("!");
  auto status = t.waitExit(10000);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(status);
}

// What a shell left on the screen goes into the history as it was: the
// field's first clearing pushes it there, and nothing the game writes to
// learn about the terminal lands on it before.
TEST_P(TitleInTmux, LeavesTheShellsLinesInTheHistoryAsTheyWere) {
  GameFolder folder;
  GameInTmux game(folder, GetParam(), false, "first line\\nsecond line\\nthird line\\n");
  PtyTerminal& t = game.terminal();
  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << t.screenText();
  t.pump(300);
  EXPECT_EQ(game.historyText(), "first line\nsecond line\nthird line");
  t.send("!");
  auto status = t.waitExit(10000);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(status);
}

class GameInTmuxPane : public ::testing::TestWithParam<const char*> {};

// Under tmux's own description (no back_color_erase) and the one it sets by
// default (with it, so the screens cleared to a colour, such as the top
// ten's, are erased below by the terminal).
TEST_P(GameInTmuxPane, AWholeQuickGameAddsNothingToTheScrollback) {
  GameFolder folder;
  GameInTmux game(folder, GetParam(), false);
  PtyTerminal& t = game.terminal();
  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << t.screenText();
  ASSERT_EQ(game.history(), "0") << "the pane had history before the title";
  t.pump(3000);  // the players take a while to answer the title
  ASSERT_TRUE(startGame(t, "ANN", "BOB"));
  ASSERT_TRUE(playRoundsTeamTwoWins(t));
  ASSERT_TRUE(t.waitForText("BEGIN YOUR BONUS ROUND", 20000)) << t.screenText();
  t.send("\r");
  ASSERT_TRUE(t.waitForText("UNSCRAMBLE>")) << t.screenText();
  t.send("crane\r");
  ASSERT_TRUE(t.waitForText(" CORRECT: 1")) << t.screenText();
  for (const char* wrong : {"x\r", "y\r", "z\r"}) t.send(wrong);
  ASSERT_TRUE(t.waitForText(" TOP TEN ", 15000)) << t.screenText();
  t.send("\r");
  ASSERT_TRUE(t.waitForText("PLAY AGAIN?", 10000)) << t.screenText();
  t.send("n");
  ASSERT_TRUE(t.waitForText("HAVE A NICE DAY!", 10000)) << t.screenText();
  EXPECT_EQ(game.history(), "0") << "after the title and a whole game";
  t.send(" ");
  auto status = t.waitExit(10000);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(status);
}

// tmux's own description, the one it sets by default, and xterm's, which
// players often set for the pane and which claims the repeat sequence that
// tmux 3.3 lacks (so the writer probes for it at start).
std::string termName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}
INSTANTIATE_TEST_SUITE_P(InsideTmux, TitleInTmux,
                         ::testing::Values("screen", "tmux-256color", "xterm-256color"), termName);
INSTANTIATE_TEST_SUITE_P(InsideTmux, GameInTmuxPane, ::testing::Values("screen", "tmux-256color"),
                         termName);

}  // namespace
}  // namespace pf::e2e
