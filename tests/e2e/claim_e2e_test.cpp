// SPDX-License-Identifier: MIT
// A word claim played in the real program: letters read off the board in the
// terminal are claimed, the game offers to add the word, "Y" adds it, and the
// dictionary file in the game's folder ends with it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

std::string upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

TEST(ClaimEndToEnd, BoardLettersClaimedAndAddedOnYes) {
  DataFolder folder;
  const std::string delivered = readFile(folder.path / "dictiona");
  ASSERT_FALSE(delivered.empty());

  PtyOptions options;
  options.program = PENTAFLASH_QUICK_BIN;
  options.folder = folder.path.string();
  PtyTerminal t(options);

  ASSERT_TRUE(startGame(t, "ANN", "BOB"));
  ASSERT_TRUE(t.waitForText("press ENTER to begin ROUND 1")) << t.screenText();
  t.send("\r");

  std::string word;
  ASSERT_TRUE(t.waitUntil(
      [&] {
        if (t.row(2).find("PUSH YOUR BUTTON") == std::string::npos) return false;
        word = unknownWordFrom(boardLetters(t), delivered);
        return !word.empty();
      },
      60000))
      << t.screenText();

  t.send("a");
  ASSERT_TRUE(t.waitForText("ENTER WORD")) << t.screenText();
  t.send(word + "\r");
  ASSERT_TRUE(t.waitForText("SHOULD I ADD IT?(Y/N)", 10000)) << word << "\n" << t.screenText();
  EXPECT_NE(t.screenText().find("NOT IN MY DICTIONARY"), std::string::npos);
  t.send("y");

  // Accepted: listed first in the left panel, and the file ends with it.
  ASSERT_TRUE(
      t.waitUntil([&] { return t.row(7).find("1» " + upper(word)) != std::string::npos; }, 10000))
      << word << "\n"
      << t.screenText();
  EXPECT_EQ(readFile(folder.path / "dictiona"), delivered + word + "\r\n");
  EXPECT_NE(t.row(19).find(" SCORE:"), std::string::npos) << t.screenText();
  EXPECT_EQ(t.row(19).find("SCORE:-"), std::string::npos) << t.screenText();

  // Quit, and leave the goodbye screen with a key.
  t.send("*");
  t.waitUntil([&] { return false; }, 1500);
  t.send(" ");
  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << describeStatus(status) << "\n"
      << t.screenText();
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
  // Nothing but the game's own files is left behind in the folder.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names.count("dictiona"), 1u);
  for (const auto& name : names) EXPECT_EQ(name.find(".new"), std::string::npos) << name;
}

}  // namespace
}  // namespace pf::e2e
