#include "console/screen.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(Screen, StartsBlankInTheTerminalsDefaultColours) {
  Screen s;
  EXPECT_EQ(s.cell(1, 1).ch, ' ');
  EXPECT_TRUE(s.cell(80, 25).attr.defaultFg);
  EXPECT_TRUE(s.cell(80, 25).attr.defaultBg);
  EXPECT_EQ(s.window(), (Window{1, 1, 80, 25}));
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 1);
}

}  // namespace
}  // namespace pf
