// SPDX-License-Identifier: MIT
// Hostile file contents at the text-file level: huge lines, huge files,
// binary garbage, terminal escape sequences. Each reads as the conventions
// define, or ends with a run-time error, and never crashes or hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "files/runtime_error.h"
#include "files/text_file.h"
#include "fuzz/text_reference.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

TEST(BadFiles, AOneMegabyteLineKeepsItsFirstCharacters) {
  TempFolder folder;
  std::string huge(1 << 20, 'q');
  huge[0] = 'A';
  folder.write("dictiona", "first\r\n" + huge + "\r\nlast\r\n" + huge);
  std::vector<std::string> lines = readAllLines("dictiona", 255);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1], "A" + std::string(254, 'q'));
  EXPECT_EQ(lines[2], "last");
  EXPECT_EQ(lines[3].size(), 255u);
}

TEST(BadFiles, AHundredThousandLinesAreAllRead) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "w" + std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
  folder.write("dictiona", bytes);
  std::vector<std::string> lines = readAllLines("dictiona", 255);
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.front(), "w0");
  EXPECT_EQ(lines[65535], "w65535");
  EXPECT_EQ(lines.back(), "w99999");
}

// Random bytes, weighted towards the bytes that matter (line ends, byte 26,
// NUL, escape), read line by line with several text capacities.
TEST(BadFiles, BinaryGarbageReadsAsTheConventionsSay) {
  TempFolder folder;
  std::mt19937 random(7);
  const char special[] = {'\r', '\n', '\x1a', '\0', '\x1b', '\x7f', '\xff', ' '};
  int tried = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 3000, '\0');
    for (char& c : bytes)
      c = random() % 4 == 0 ? special[random() % sizeof special] : static_cast<char>(random());
    if (round % 2 == 0) bytes.erase(std::remove(bytes.begin(), bytes.end(), '\x1a'), bytes.end());
    folder.write("f", bytes);
    for (size_t maxLen : {size_t{0}, size_t{5}, size_t{8}, size_t{255}}) {
      ASSERT_EQ(readAllLines("f", maxLen), expectedLines(bytes, maxLen))
          << "round " << round << ", capacity " << maxLen;
      ++tried;
    }
  }
  std::cout << "[ bad files ] " << tried << " garbage files read line by line\n";
}

// The same garbage read as numbers: each read gives a number or error 106,
// and the reads reach the end of the file.
TEST(BadFiles, BinaryGarbageReadAsNumbersGivesNumbersOrError106) {
  TempFolder folder;
  std::mt19937 random(11);
  const char pieces[][8] = {"12", "-7", " ",  "\r\n",  "\n",    "\x1a",
                            "+",  "x",  "\0", "32767", "99999", "\t"};
  int errors = 0, numbers = 0;
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    for (int n = random() % 12; n > 0; --n) bytes += pieces[random() % std::size(pieces)];
    folder.write("TP", bytes);
    TextFile f;
    f.assign("TP");
    f.openRead();
    try {
      for (int reads = 0; !f.eof(); ++reads) {
        ASSERT_LT(reads, 100) << "reading numbers does not advance";
        f.readNumber();
        ++numbers;
      }
    } catch (const RuntimeError& error) {
      ASSERT_EQ(error.code, ioerror::kInvalidNumber);
      ++errors;
    }
  }
  EXPECT_GT(errors, 0);
  EXPECT_GT(numbers, 0);
}

TEST(BadFiles, EscapeSequencesAndNulsInLinesAreKeptAsText) {
  TempFolder folder;
  using namespace std::string_literals;
  std::string nasty =
      "\x1b[2J\x1b]0;title\x07\x9b"
      "31m\0\x08\x08"s;
  folder.write("TP", nasty + "\r\n7\r\n");
  TextFile f;
  f.assign("TP");
  f.openRead();
  EXPECT_EQ(f.readLine(255), nasty);
  EXPECT_EQ(f.readNumber(), 7);
}

}  // namespace
}  // namespace pf::test
