// SPDX-License-Identifier: MIT
// The request for a larger window, laid out for windows of every shape: all
// its words in order, no line wider than the window, no more lines than it
// has rows.
#include "terminal/size_request.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pf {
namespace {

struct Layout {
  const char* name;
  int cols, rows;
  std::vector<std::string> expected;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

const Layout kLayouts[] = {
    {"WideEnoughForEachSentence",
     60,
     20,
     {"Please make this window larger.", "It needs 80 columns and 25 rows;",
      "it has 60 columns and 20 rows."}},
    {"NarrowWrapsAtWords",
     16,
     20,
     {"Please make this", "window larger.", "It needs 80", "columns and 25", "rows;", "it has 16",
      "columns and 20", "rows."}},
    {"ShortKeepsTheFirstLines",
     79,
     2,
     {"Please make this window larger.", "It needs 80 columns and 25 rows;"}},
    {"NarrowerThanAWordCutsIt", 4, 3, {"Plea", "make", "this"}},
    {"NoRowsNoLines", 40, 0, {}},
};

class SizeRequest : public ::testing::TestWithParam<Layout> {};

TEST_P(SizeRequest, LaidOutForTheWindow) {
  const Layout& l = GetParam();
  EXPECT_EQ(sizeRequestLines(l.cols, l.rows, 80, 25), l.expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, SizeRequest, ::testing::ValuesIn(kLayouts),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A window of the largest size a terminal can report still gets its own
// numbers, on few lines.
TEST(SizeRequestNumbers, AreTheWindowsOwn) {
  std::vector<std::string> lines = sizeRequestLines(65535, 3, 80, 25);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "it has 65535 columns and 3 rows.");
}

}  // namespace
}  // namespace pf
