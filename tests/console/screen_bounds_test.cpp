// SPDX-License-Identifier: MIT
// A cell off the screen is out of the screen model's bounds, although its
// memory lies inside the model (the next row's first cell, or the row
// before): the sanitizers cannot see such a fault, so the model asserts.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "support/case_name.h"

namespace pf {
namespace {

struct OffScreen {
  const char* name;
  int x, y;
};

void PrintTo(const OffScreen& c, std::ostream* os) { *os << c.name; }

class ScreenBounds : public ::testing::TestWithParam<OffScreen> {};

TEST_P(ScreenBounds, ACellOffTheScreenStopsTheProgram) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are off in this build";
#endif
  const OffScreen& c = GetParam();
  Screen s;
  const Screen& shown = s;
  EXPECT_DEATH((void)shown.cell(c.x, c.y), "onScreen") << "reading " << c.x << "," << c.y;
  EXPECT_DEATH(s.cell(c.x, c.y) = Cell{}, "onScreen") << "writing " << c.x << "," << c.y;
  EXPECT_DEATH((void)s.rowText(c.y, c.x, c.x), "onScreen") << "row text " << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(Cells, ScreenBounds,
                         ::testing::Values(OffScreen{"column 0", 0, 1},
                                           OffScreen{"column 81", 81, 1},
                                           OffScreen{"column 81 of the last row", 81, 25},
                                           OffScreen{"row 0", 1, 0}, OffScreen{"row 26", 1, 26}),
                         test::PrintedName());

TEST(ScreenBounds, EveryCornerIsOnTheScreen) {
  Screen s;
  s.cell(1, 1).ch = 'a';
  s.cell(80, 1).ch = 'b';
  s.cell(1, 25).ch = 'c';
  s.cell(80, 25).ch = 'd';
  EXPECT_EQ(s.rowText(1, 1, 1) + s.rowText(1, 80, 80) + s.rowText(25, 1, 1) + s.rowText(25, 80, 80),
            "abcd");
}

}  // namespace
}  // namespace pf
