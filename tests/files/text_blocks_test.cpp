// SPDX-License-Identifier: MIT
// Text files read a block at a time: line ends, byte 26 and long lines where
// a block ends, read line by line and for their last lines only, checked
// against the plainest reading of the conventions.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "files/last_lines.h"
#include "files/line_reader.h"
#include "files/text_file.h"
#include "fuzz/text_reference.h"
#include "support/case_name.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::TempFolder;

constexpr size_t kBlock = LineReader::kBlockBytes;

// Text without line ends or byte 26, each stretch different from the next.
std::string filler(size_t n) {
  std::string text;
  text.reserve(n);
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + (i / 7) % 26));
  return text;
}

std::string repeated(const std::string& line, size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

std::string numberedLines(size_t bytes) {
  std::string text;
  for (int n = 1; text.size() < bytes; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

struct BlockCase {
  const char* what;
  std::string bytes;
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.what; }

std::vector<BlockCase> blockCases() {
  return {
      {"a CR LF cut by the block's end", filler(kBlock - 1) + "\r\nnext\r\n"},
      {"a CR at the block's end before a line", filler(kBlock - 1) + "\rnext"},
      {"an LF at the block's end", filler(kBlock - 1) + "\nnext\n"},
      {"a line end first in a block", filler(kBlock) + "\r\nnext"},
      {"short lines across the block's end", numberedLines(kBlock + 1000)},
      {"a line longer than two blocks", "first\r\n" + filler(2 * kBlock + 77) + "\r\nlast\r\n"},
      {"byte 26 in the second block", filler(kBlock + 5) + "\r\nafter\x1ahidden\r\n"},
      {"byte 26 first in a block", filler(kBlock - 2) + "\r\n\x1ahidden\r\n"},
      {"byte 26 just after a CR at the block's end", filler(kBlock - 1) + "\r\x1a\nhidden"},
      {"lines ended by CR alone", repeated("cr line\r", 3 * kBlock)},
      {"lines ended by LF alone", repeated("lf line\n", 3 * kBlock)},
      {"exactly one block", filler(kBlock - 2) + "\r\n"},
      {"a last line without its line end", numberedLines(2 * kBlock) + "end"},
  };
}

class TextBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(TextBlocks, ReadLineByLineAsTheConventionsSay) {
  TempFolder folder;
  folder.write("f", GetParam().bytes);
  for (size_t maxLen : {size_t{255}, size_t{5}}) {
    std::vector<std::string> lines = test::readAllLines("f", maxLen);
    EXPECT_TRUE(lines == test::expectedLines(GetParam().bytes, maxLen))
        << lines.size() << " lines read, each cut to " << maxLen;
  }
}

// The lines that reading line by line until the end gives, the first one
// also at the end.
std::vector<std::string> linesRead(const std::string& bytes, size_t maxLen) {
  std::vector<std::string> lines = test::expectedLines(bytes, maxLen);
  if (lines.empty()) lines.push_back("");
  return lines;
}

TEST_P(TextBlocks, TheLastLinesAreTheOnesReadLast) {
  TempFolder folder;
  folder.write("f", GetParam().bytes);
  for (size_t maxLen : {size_t{255}, size_t{5}}) {
    for (size_t count : {size_t{1}, size_t{3}, size_t{24}}) {
      TextFile f;
      f.assign("f");
      f.openRead();
      LastLines last(count, maxLen);
      f.readLastLines(last);
      EXPECT_TRUE(f.eof());
      f.close();
      std::vector<std::string> all = linesRead(GetParam().bytes, maxLen);
      std::vector<std::string> expected(all.end() - std::min(all.size(), count), all.end());
      std::vector<std::string> kept;
      for (size_t i = 0; i < last.size(); ++i) kept.emplace_back(last[i]);
      EXPECT_TRUE(kept == expected)
          << "the last " << count << " of " << all.size() << " lines, each cut to " << maxLen;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, TextBlocks, ::testing::ValuesIn(blockCases()),
                         test::PrintedName());

// Reading the last lines goes on from where the reading stands, and a file
// already read to its end gives the one empty line a read there gives.
TEST(TextFileLastLines, StartWhereTheReadingStands) {
  TempFolder folder;
  folder.write("f", "one\r\ntwo\r\nthree\r\nfour\r\n");
  TextFile f;
  f.assign("f");
  f.openRead();
  EXPECT_EQ(f.readLine(), "one");
  LastLines last(2, 255);
  f.readLastLines(last);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0], "three");
  EXPECT_EQ(last[1], "four");
  LastLines after(2, 255);
  f.readLastLines(after);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], "");
}

}  // namespace
}  // namespace pf
