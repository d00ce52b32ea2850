// SPDX-License-Identifier: MIT
// What the terminal shows while the game works on a file that takes a while:
// the dictionary search of a claim in a very long dictionary, and an
// addition that waits for another game's rewrite of the dictionary. What the
// game shows during the file work is on the terminal during it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/rewrite_lock.h"
#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// True while the process holds the file open.
bool holdsOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(fd.path(), unreadable) == file) return true;
  }
  return false;
}

// The centre box, screen rows 8-17, columns 30-50: a line a row.
std::string centreBox(const PtyTerminal& t) {
  std::string text;
  for (int y = 8; y <= 17; ++y) {
    for (int x = 30; x <= 50; ++x) text += t.cell(x, y).text();
    text += '\n';
  }
  return text;
}

// From the start of a game to a claim of five letters on the board that the
// dictionary does not hold, typed but not yet entered.
::testing::AssertionResult typeUnknownWord(PtyTerminal& t, const std::string& dictionary,
                                           std::string& word) {
  if (auto started = startGame(t, "ANN", "BOB"); !started) return started;
  if (!t.waitForText("press ENTER to begin ROUND 1"))
    return ::testing::AssertionFailure() << "no round intro\n" << t.screenText();
  t.send("\r");
  bool found = t.waitUntil(
      [&] {
        if (t.row(2).find("PUSH YOUR BUTTON") == std::string::npos) return false;
        word = unknownWordFrom(boardLetters(t), dictionary);
        return !word.empty();
      },
      60000);
  if (!found) return ::testing::AssertionFailure() << "no five letters\n" << t.screenText();
  t.send("a");
  if (!t.waitForText("ENTER WORD"))
    return ::testing::AssertionFailure() << "no claim\n" << t.screenText();
  t.send(word);
  return ::testing::AssertionSuccess();
}

// The quit command at the next deal, then the goodbye screen.
::testing::AssertionResult quitGame(PtyTerminal& t) {
  t.send("*");
  return endAtGoodbye(t);
}

TEST(SlowFileEndToEnd, TheDictionaryNoticeIsOnTheTerminalDuringTheSearch) {
  DataFolder folder;
  const fs::path dictionary = folder.path / "dictiona";
  const std::string delivered = readFile(dictionary);
  {
    // Some fifty megabytes after the words: every lookup reads them all.
    std::ofstream out(dictionary, std::ios::binary | std::ios::app);
    std::string block;
    for (int i = 0; i < 100000; ++i) block += "zzzzz\r\n";
    for (int i = 0; i < 70; ++i) out << block;
  }
  PtyTerminal t(quickGame(folder));
  std::string word;
  ASSERT_TRUE(typeUnknownWord(t, delivered, word));
  t.send("\r");

  // The game is stopped as soon as it holds the dictionary open, in the
  // middle of the search, and the terminal is read while it stands there.
  const fs::path file = fs::canonical(dictionary);
  ASSERT_TRUE(t.waitUntil([&] { return holdsOpen(t.programPid(), file); }, 20000))
      << "the search never started\n"
      << t.screenText();
  t.signal(SIGSTOP);
  ASSERT_TRUE(t.waitStopped());
  ASSERT_TRUE(holdsOpen(t.programPid(), file)) << "stopped after the search had ended";
  t.pump(200);
  const std::string box = centreBox(t);
  size_t notice = box.find("CHECKING DICTIONARY");
  EXPECT_NE(notice, std::string::npos) << t.screenText();
  if (notice != std::string::npos) {
    const int row = 8 + static_cast<int>(std::count(box.begin(), box.begin() + notice, '\n'));
    EXPECT_TRUE(t.cell(30, row).blink) << "the notice blinks";
  }
  t.continueProgram();

  ASSERT_TRUE(t.waitForText("NOT IN MY DICTIONARY", 60000)) << t.screenText();
  EXPECT_EQ(t.screenText().find("CHECKING DICTIONARY"), std::string::npos)
      << "the notice goes with the search\n"
      << t.screenText();
  ASSERT_TRUE(t.waitForText("SHOULD I ADD IT?(Y/N)")) << t.screenText();
  t.send("n");
  ASSERT_TRUE(t.waitForText("GAME CONTINUES")) << t.screenText();
  EXPECT_TRUE(quitGame(t));
}

TEST(SlowFileEndToEnd, AnAdditionThatWaitsForAnotherGameShowsTheClearedBox) {
  DataFolder folder;
  const fs::path dictionary = folder.path / "dictiona";
  const std::string delivered = readFile(dictionary);
  PtyTerminal t(quickGame(folder));
  std::string word;
  ASSERT_TRUE(typeUnknownWord(t, delivered, word));
  t.send("\r");
  ASSERT_TRUE(t.waitForText("SHOULD I ADD IT?(Y/N)", 10000)) << t.screenText();
  {
    // Another game is rewriting the dictionary: the addition waits for it,
    // and meanwhile the terminal shows the box the answer cleared.
    RewriteLock otherGame(dictionary.string());
    t.send("y");
    auto questionGone = [&] {
      std::string box = centreBox(t);
      return box.find("SHOULD I ADD") == std::string::npos &&
             box.find("NOT IN MY") == std::string::npos;
    };
    EXPECT_TRUE(t.waitUntil(questionGone, 5000)) << t.screenText();
    EXPECT_EQ(readFile(dictionary), delivered) << "the addition waits for the other game";
  }
  ASSERT_TRUE(t.waitUntil(
      [&] {
        std::string upper = word;
        for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
        return t.row(7).find("1» " + upper) != std::string::npos;
      },
      10000))
      << word << "\n"
      << t.screenText();
  EXPECT_EQ(readFile(dictionary), delivered + word + "\r\n");
  EXPECT_TRUE(quitGame(t));
}

}  // namespace
}  // namespace pf::e2e
