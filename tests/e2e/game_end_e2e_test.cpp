// SPDX-License-Identifier: MIT
// The end of a game in the real program: three short rounds, the bonus
// round with one correct answer and three strikes, and the top-ten table,
// which shows the winner at its place and is rewritten in the game's folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kTable =
    "ACES\r\n300\r\nBEES\r\n20\r\nCATS\r\n10\r\nDOGS\r\n10\r\nEELS\r\n5\r\n"
    "FOXES\r\n0\r\nGNUS\r\n0\r\nHAWKS\r\n-5\r\nIBEXES\r\n-10\r\nJAYS\r\n-20\r\n";
// BOB with 10 points: above the older 10s, and JAYS drops out.
const char* const kTableAfter =
    "ACES\r\n300\r\nBEES\r\n20\r\nBOB\r\n10\r\nCATS\r\n10\r\nDOGS\r\n10\r\n"
    "EELS\r\n5\r\nFOXES\r\n0\r\nGNUS\r\n0\r\nHAWKS\r\n-5\r\nIBEXES\r\n-10\r\n";

// A word list whose every line is "crane", so the bonus word is known, and a
// top-ten table of our own.
struct GameFolder : DataFolder {
  GameFolder() {
    std::string words;
    for (int i = 0; i < 795; ++i) words += "crane\r\n";
    writeFile(path / "WORDS", words);
    writeFile(path / "TP", kTable);
  }
};

// The five letters of the bonus round's letters box (row 8, columns 28, 33,
// ... 48).
std::string scrambledLetters(const PtyTerminal& t) {
  std::string letters;
  for (int x = 28; x <= 48; x += 5) {
    char32_t ch = t.cell(x, 8).ch;
    if (ch < U'a' || ch > U'z') return {};
    letters.push_back(static_cast<char>(ch));
  }
  return letters;
}

struct Game {
  explicit Game(const GameFolder& folder) : t(quickGame(folder)) {}
  bool dealing() {
    return t.waitUntil([&] { return t.row(2).find("PUSH YOUR BUTTON") != std::string::npos; },
                       15000);
  }
  PtyTerminal t;
};

TEST(GameEndInTerminal, PlaysToTheTopTenTableAndRewritesTheFile) {
  GameFolder folder;
  Game g(folder);
  PtyTerminal& t = g.t;
  ASSERT_TRUE(startGame(t, "ANN", "BOB"));

  // Rounds 1 and 2 end at once on the end-round command.
  for (const char* round : {"1", "2"}) {
    ASSERT_TRUE(t.waitForText(std::string("press ENTER to begin ROUND ") + round, 15000))
        << t.screenText();
    t.send("\r");
    ASSERT_TRUE(g.dealing()) << t.screenText();
    t.send(">");
    ASSERT_TRUE(t.waitForText(std::string("END OF ROUND ") + round)) << t.screenText();
    EXPECT_TRUE(t.waitForText(round[0] == '1' ? "DOUBLED" : "TRIPLED")) << t.screenText();
  }

  // Round 3: ANN claims a word that is not on the board and loses 15
  // points, so the scores are not level and BOB wins.
  ASSERT_TRUE(t.waitForText("press ENTER to begin ROUND 3", 15000)) << t.screenText();
  t.send("\r");
  ASSERT_TRUE(g.dealing()) << t.screenText();
  t.send("a");
  ASSERT_TRUE(t.waitForText("ENTER WORD")) << t.screenText();
  t.send("zzzzz\r");
  ASSERT_TRUE(t.waitForText("SCORE:-15", 15000)) << t.screenText();
  ASSERT_TRUE(g.dealing()) << t.screenText();
  t.send(">");
  ASSERT_TRUE(t.waitForText("END OF ROUND 3")) << t.screenText();
  ASSERT_TRUE(t.waitForText("THE BONUS ROUND !", 10000)) << t.screenText();

  // The bonus round: one correct answer, then three strikes.
  ASSERT_TRUE(t.waitForText("BOB, PRESS ENTER TO BEGIN YOUR BONUS ROUND...", 20000))
      << t.screenText();
  EXPECT_TRUE(t.waitForText("S C R A M B L I T Z")) << t.screenText();
  t.send("\r");
  std::string letters;
  ASSERT_TRUE(t.waitUntil([&] {
    letters = scrambledLetters(t);
    return !letters.empty() && t.row(12).find("UNSCRAMBLE>") != std::string::npos;
  })) << t.screenText();
  std::string sorted = letters;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, "acenr") << letters;
  EXPECT_NE(t.row(20).find(" SCORE: 0"), std::string::npos) << t.screenText();
  t.send("CRANE\r");
  ASSERT_TRUE(t.waitForText(" CORRECT: 1")) << t.screenText();
  ASSERT_TRUE(t.waitForText(" SCORE: 10")) << t.screenText();
  t.send("x\r");
  ASSERT_TRUE(t.waitForText(" STRIKES: X")) << t.screenText();
  t.send("crank\r");
  ASSERT_TRUE(t.waitForText(" STRIKES: XX")) << t.screenText();
  t.send("\r");

  // The table: BOB third, and the file rewritten.
  ASSERT_TRUE(t.waitForText(" TOP TEN ", 10000)) << t.screenText();
  ASSERT_TRUE(t.waitForText(" NAME     SCORE")) << t.screenText();
  ASSERT_TRUE(t.waitUntil([&] {
    return t.row(19).substr(24, 21).find("IBEXES") != std::string::npos;
  })) << t.screenText();
  EXPECT_EQ(t.row(10).substr(24, 21), " ACES      300       ") << t.screenText();
  EXPECT_EQ(t.row(12).substr(24, 21), " BOB       10        ") << t.screenText();
  EXPECT_EQ(t.row(13).substr(24, 21), " CATS      10        ") << t.screenText();
  EXPECT_EQ(t.row(19).substr(24, 21), " IBEXES    -10       ") << t.screenText();
  EXPECT_EQ(t.screenText().find("JAYS"), std::string::npos) << t.screenText();
  EXPECT_EQ(readFile(folder.path / "TP"), kTableAfter);

  t.send("\r");
  ASSERT_TRUE(t.waitForText("PLAY AGAIN?", 10000)) << t.screenText();
  t.send("n");
  ASSERT_TRUE(endAtGoodbye(t));
  EXPECT_EQ(readFile(folder.path / "TP"), kTableAfter);
  for (const auto& entry : fs::directory_iterator(folder.path))
    EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos)
        << entry.path().filename();
}

}  // namespace
}  // namespace pf::e2e
