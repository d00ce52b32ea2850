// SPDX-License-Identifier: MIT
// The time a program is halted: a stop and a window too small may overlap,
// and their spans count once; a halt under way counts up to now.
#include "terminal/halt_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace pf {
namespace {

struct HaltStory {
  const char* name;
  std::function<void(HaltClock&)> story;
  uint64_t now;
  uint64_t halted;
};

void PrintTo(const HaltStory& s, std::ostream* os) { *os << s.name; }

const HaltStory kStories[] = {
    {"NeverHalted", [](HaltClock&) {}, 500, 0},
    {"OneHaltEnded",
     [](HaltClock& c) {
       c.begin(100);
       c.end(250);
     },
     500, 150},
    {"OneHaltUnderWay", [](HaltClock& c) { c.begin(100); }, 500, 400},
    {"TwoHaltsApart",
     [](HaltClock& c) {
       c.begin(100);
       c.end(200);
       c.begin(300);
       c.end(350);
     },
     500, 150},
    {"OverlappingHaltsCountOnce",
     [](HaltClock& c) {
       c.begin(100);  // stopped
       c.begin(150);  // the window shrinks meanwhile
       c.end(200);    // continued, still too small
       c.end(300);    // large enough again
     },
     500, 200},
    {"AnEndWithoutABeginIsIgnored",
     [](HaltClock& c) {
       c.end(50);
       c.begin(100);
       c.end(200);
     },
     500, 100},
};

class HaltClockStory : public ::testing::TestWithParam<HaltStory> {};

TEST_P(HaltClockStory, CountsTheTimeHalted) {
  const HaltStory& s = GetParam();
  HaltClock clock;
  s.story(clock);
  EXPECT_EQ(clock.haltedMs(s.now), s.halted);
}

INSTANTIATE_TEST_SUITE_P(Stories, HaltClockStory, ::testing::ValuesIn(kStories),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pf
