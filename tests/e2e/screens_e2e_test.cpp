// SPDX-License-Identifier: MIT
// The game's opening and closing screens end to end: the quick game in a
// pseudo-terminal from the title to the goodbye screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kCyan256 = 37;  // the 256-colour entry the game's cyan is drawn with

// Each test gets a fresh fixture, so each runs its own process in its own temporary copy of the
// data files. The constructor fills the folder before it creates the terminal on it; the tests
// then alternate keys sent with text awaited, so no key goes out before its prompt is on the
// screen.
class ScreensRun : public ::testing::Test {
 protected:
  ScreensRun() {
    // mkdtemp writes the final name over the six X's, so it needs this writable string.
    std::string tmpl = (fs::temp_directory_path() / "pf-screens-XXXXXX").string();
    folder_ = ::mkdtemp(tmpl.data());
    for (const auto& entry : fs::directory_iterator(PENTAFLASH_DATA_DIR))
      fs::copy(entry.path(), folder_ / entry.path().filename());
    PtyOptions options;
    options.program = PENTAFLASH_QUICK_BIN;
    options.folder = folder_.string();
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    term_ = std::make_unique<PtyTerminal>(options);
  }
  ~ScreensRun() override {
    // Members are destroyed only after this body, so without the reset the folder would be removed
    // while the terminal working in it still existed.
    term_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Waits for the text, failing with the screen when it does not come.
  void expectText(std::string_view text) {
    ASSERT_TRUE(term_->waitForText(text, 10000)) << "waiting for \"" << text << "\"\n"
                                                 << term_->screenText();
  }
  void expectCleanExit() {
    // An empty status means the wait timed out, so it is tested before it is dereferenced.
    auto status = term_->waitExit(10000);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << describeStatus(status) << "\n"
        << term_->screenText();
    EXPECT_EQ(term_->restoreProblems(), "") << term_->screenText();
  }

  fs::path folder_;
  std::unique_ptr<PtyTerminal> term_;
};

TEST_F(ScreensRun, FromTheTitleThroughAQuitInRoundOneToTheGoodbyeScreen) {
  PtyTerminal& t = *term_;
  expectText(" WOULD YOU LIKE INSTRUCTIONS (Y/N)? ");
  EXPECT_NE(t.row(25).find("! QUIT"), std::string::npos) << t.screenText();

  t.send("y");
  expectText(" OBJECT OF THE GAME:");
  EXPECT_EQ(t.cell(2, 2).bg, kCyan256) << "headings stand on cyan";
  // The heading's text is 20 characters long: from column 1 it ends at column 20, so column 22 is
  // past it.
  EXPECT_NE(t.cell(22, 2).bg, kCyan256) << "only the heading's own cells";
  t.send("x\r");
  expectText(" SCORING:");
  EXPECT_EQ(t.row(17).substr(0, 14), " (SCRAMBLITZ).") << t.screenText();
  t.send("\r");

  expectText("PLEASE ENTER NAME FOR");
  t.send("RED\r");
  expectText(" TEAM 2>");
  t.send("BLUE\r");
  expectText("ARE YOU SURE? (Y/N)>");
  EXPECT_NE(t.screenText().find("TEAM 1:RED"), std::string::npos) << t.screenText();
  EXPECT_NE(t.screenText().find("TEAM 2:BLUE"), std::string::npos) << t.screenText();
  t.send("y");

  expectText("press ENTER to begin ROUND 1");
  t.send("\r");
  expectText("Top Ten List");  // the menu bar, drawn after the first deal
  t.send("*");

  expectText(" HAVE A NICE DAY! ");
  // No key is sent during these 300 ms, so a goodbye screen that ended by itself would fail the
  // next check.
  t.pump(300);
  EXPECT_TRUE(t.waitForText(" HAVE A NICE DAY! ", 100)) << "the animation waits for a key";
  t.send("k");
  expectCleanExit();
}

TEST_F(ScreensRun, BangOnTheTitleEndsTheProgramAtOnce) {
  expectText(" WOULD YOU LIKE INSTRUCTIONS (Y/N)? ");
  term_->send("!");
  expectCleanExit();
  // The emulator belongs to the terminal object, so its screen can still be read after the program
  // has ended.
  EXPECT_EQ(term_->screenText().find("PENTAFLASH"), std::string::npos) << term_->screenText();
}

}  // namespace
}  // namespace pf::e2e
