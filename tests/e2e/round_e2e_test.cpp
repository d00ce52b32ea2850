// SPDX-License-Identifier: MIT
// A round in a real terminal: it starts, letters appear on the board at the
// quick pace, and "*" quits the game.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// Letters on the board's first row: cells 1, 2, 3... stand in every other
// column from column 30.
int lettersOnFirstBoardRow(const PtyTerminal& t) {
  int letters = 0;
  for (int x = 30; x <= 50; x += 2) {
    char32_t ch = t.cell(x, 8).ch;
    if (ch >= U'A' && ch <= U'Z') ++letters;
  }
  return letters;
}

TEST(RoundInTerminal, StartsDealsLettersAndQuitsOnStar) {
  DataFolder folder;
  PtyTerminal t(quickGame(folder));

  ASSERT_TRUE(startGame(t, "ALPHA", "BRAVO"));
  ASSERT_TRUE(t.waitForText("press ENTER to begin ROUND 1")) << t.screenText();
  ASSERT_TRUE(t.waitForText("******ROUND 1******")) << t.screenText();
  t.send("\r");

  // Three letters dealt: about 4.5 s at the quick pace.
  ASSERT_TRUE(t.waitUntil([&] { return lettersOnFirstBoardRow(t) >= 3; }, 15000)) << t.screenText();
  std::string screen = t.screenText();
  EXPECT_NE(screen.find("PUSH YOUR BUTTON IF YOU FIND A PENTO:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Remaining letters:"), std::string::npos) << screen;
  EXPECT_NE(t.row(25).find("# Pause      ? Instructions"), std::string::npos) << screen;
  EXPECT_NE(t.row(5).find("ALPHA"), std::string::npos) << screen;
  EXPECT_NE(t.row(5).find("BRAVO"), std::string::npos) << screen;
  // The board's letters stand on brown, the box round them cyan.
  TermCell first = t.cell(30, 8);
  TermCell gap = t.cell(31, 8);
  EXPECT_NE(first.bg, gap.bg) << screen;
  // The count is drawn before each deal: with n letters shown it reads
  // 101 - n.
  std::string count = t.row(23).substr(38, 3);
  EXPECT_EQ(std::stoi(count), 101 - lettersOnFirstBoardRow(t)) << screen;

  t.send("*");
  ASSERT_TRUE(endAtGoodbye(t));
}

}  // namespace
}  // namespace pf::e2e
