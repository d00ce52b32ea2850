// SPDX-License-Identifier: MIT
// Hostile "dictiona" and "TP" files met by the game itself: garbage, huge
// lines, huge files, escape sequences and numbers out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "fault/hostile_files.h"
#include "fuzz/text_reference.h"
#include "fuzz/top_ten_check.h"
#include "game/dictionary.h"
#include "game/top_ten.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

// A dictionary of random lines: words, near-words (upper case, trailing
// blank, longer), garbage bytes and empty lines, with mixed line ends.
std::string randomDictionary(std::mt19937& random, int lines) {
  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    std::string line;
    // Case 0 alone gives the exact word on purpose; the other words differ from it by case, a
    // trailing blank or one more letter, and 5 leaves the line empty.
    switch (random() % 6) {
      case 0:
        line = "crane";
        break;
      case 1:
        line = "CRANE";
        break;
      case 2:
        line = "crane ";
        break;
      case 3:
        line = "cranes";
        break;
      case 4:
        for (int n = random() % 12; n > 0; --n) line.push_back(static_cast<char>(random()));
        break;
      default:
        break;
    }
    bytes += line + kLineEnds[random() % 3];
  }
  // One file in four gets a byte 26 at a random place. The + 1 lets it land after the last byte
  // and keeps the modulus above zero when there are no lines.
  if (random() % 4 == 0) bytes.insert(random() % (bytes.size() + 1), 1, '\x1a');
  return bytes;
}

TEST(BadDictionary, ALookUpFindsExactlyTheWholeLinesThatEqualTheWord) {
  TempFolder folder;
  std::mt19937 random(3);
  int found = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = randomDictionary(random, random() % 8);
    folder.write("dictiona", bytes);
    // The expected answer comes from the reference reader, not from the game's own reading, so a
    // mistake in the latter shows as a difference.
    std::vector<std::string> lines = expectedLines(bytes, 255);
    bool expected = std::find(lines.begin(), lines.end(), "crane") != lines.end();
    SimGame sg;
    ASSERT_EQ(lookUpWord(sg.game, "crane"), expected) << "round " << round;
    found += expected;
  }
  // Both answers must turn up in the 400 rounds, or the comparison above would prove little.
  EXPECT_GT(found, 0);
  EXPECT_LT(found, 400);
}

TEST(BadDictionary, AHundredThousandLinesAreSearchedToTheEndAndCountAsFull) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "abcde\r\n";
  bytes += "crane\r\n";
  folder.write("dictiona", bytes);
  SimGame sg;
  EXPECT_TRUE(lookUpWord(sg.game, "crane"));
  addWord(sg.game, "zebra");
  EXPECT_TRUE(folder.read("dictiona") == bytes) << "a full dictionary must stay as it was";
  EXPECT_NE(sg.picture().find("Dictionary is FULL."), std::string::npos) << sg.picture();
}

TEST(BadDictionary, AMegabyteLineNeverMatchesAndIsCutByAnAddition) {
  TempFolder folder;
  // The long line starts with the word itself, so a look-up that compared just the first five
  // characters would wrongly match.
  std::string huge = "crane" + std::string(1 << 20, 'x');
  folder.write("dictiona", huge + "\nplain\r" + std::string(1 << 20, '\0'));
  SimGame sg;
  EXPECT_FALSE(lookUpWord(sg.game, "crane"));
  EXPECT_TRUE(lookUpWord(sg.game, "plain"));
  addWord(sg.game, "zebra");
  using namespace std::string_literals;
  // The addition rewrites each old line as its first five characters with CR LF, whatever ended it
  // before. The s suffix keeps the five NULs, where a plain literal would stop at the first.
  EXPECT_EQ(folder.read("dictiona"), "crane\r\nplain\r\n\0\0\0\0\0\r\nzebra\r\n"s);
  // The same look-up failed before the addition; the cut has turned the long line into exactly
  // this word.
  EXPECT_TRUE(lookUpWord(sg.game, "crane"));
}

TEST(BadTopTen, EveryFileGivesAWellFormedTableOrError106LeavingItAsItWas) {
  TempFolder folder;
  std::mt19937 random(5);
  int tried = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = hostileTopTen(random);
    // Scores run from -200 to 999. The subtraction is unsigned and wraps for small remainders, and
    // the cast brings them back as negatives: 50 becomes -150.
    int16_t score = static_cast<int16_t>(random() % 1200 - 200);
    ASSERT_EQ(topTenProblem(bytes, score), "") << "round " << round;
    ++tried;
  }
  std::cout << "[ bad files ] " << tried << " random top-ten files entered and shown\n";
}

TEST(BadTopTen, OutOfRangeScoresAreError106AndTheFileStays) {
  TempFolder folder;
  // The first two lie one step outside the 16-bit range, and the last starts with digits but is no
  // number.
  for (const char* score : {"32768", "-32769", "70000", "12abc"}) {
    std::string bytes = std::string("ACES\r\n") + score + "\r\n";
    EXPECT_EQ(topTenProblem(bytes, 10), "") << score;
    SimGame sg;
    sg.game.state.winningTeam = 1;
    // This relies on topTenProblem having left these bytes in "TP", since the test itself does not
    // write the file.
    EXPECT_EQ(exitStatusOf([&] { enterTopTen(sg.game); }), 106) << score;
    EXPECT_EQ(folder.read("TP"), bytes);
  }
}

}  // namespace
}  // namespace pf::test
