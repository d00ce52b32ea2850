// SPDX-License-Identifier: MIT
#include "console/kit.h"

#include <gtest/gtest.h>

#include <string>

#include "console/program_end.h"
#include "console/simulated_platform.h"
#include "console/tones.h"

namespace pf {
namespace {

// Runs the console helpers (screen reset, boxes, banner, hints, key wait, quit, tone sequences)
// against a simulated platform and checks what they leave behind. Each KitTest case drives a
// helper through `con`, then reads the cells, window and attribute back through the const `s()`,
// or keys and the last frame from `sim`. `sim` must stay declared before `con`, which is
// constructed on it. The tone cases are parameterised instead: they build their own platform and
// console and compare the recorded spans with a table, on the simulated clock.
struct KitTest : ::testing::Test {
  SimulatedPlatform sim;
  Console con{sim};
  const Screen& s() { return con.screen(); }
};

TEST_F(KitTest, ResetScreenClearsEverythingBlueAndKeepsTheTextColour) {
  con.setTextColour(14);
  // A two by two window: if the reset cleared before restoring the full window, four cells would
  // turn blue and the corner checks would fail.
  con.setWindow(5, 5, 6, 6);
  resetScreen(con);
  EXPECT_EQ(s().window(), (Window{1, 1, 80, 25}));
  EXPECT_EQ(s().cell(80, 25).attr.bg, 1);
  EXPECT_EQ(s().cell(1, 1).attr.bg, 1);
  EXPECT_EQ(s().attribute().fg, 14);
}

TEST_F(KitTest, CentreBoxIsTheClearedCyanCentreWindow) {
  centreBox(con);
  EXPECT_EQ(s().window(), (Window{30, 8, 50, 17}));
  EXPECT_EQ(s().cell(30, 8).attr.bg, 3);
  EXPECT_EQ(s().cell(50, 17).attr.bg, 3);
  // No resetScreen() ran here, so the cell just right of the box still has the terminal's default
  // background.
  EXPECT_TRUE(s().cell(51, 17).attr.defaultBg);
}

TEST_F(KitTest, BannerWrapsThePauseTextOntoItsSecondRow) {
  resetScreen(con);
  showBanner(con, "        PRESS ENTER TO CONTINUTE                       * paused *");
  // The strip is 40 columns wide (21 to 60). The text has 65 characters, so 40 fill the first row
  // and 25 go to the second, ending at column 45.
  EXPECT_EQ(s().rowText(2, 21, 60), "        PRESS ENTER TO CONTINUTE        ");
  EXPECT_EQ(s().rowText(3, 21, 60),
            std::string("               * paused *") + std::string(15, ' '));
  EXPECT_EQ(s().cell(21, 2).attr.fg, 5);
  EXPECT_EQ(s().cell(45, 3).attr.fg, 5);
  EXPECT_EQ(s().window(), (Window{21, 2, 60, 3}));
  // Foreground and background are both 3 afterwards: text written next without a new colour would
  // be invisible.
  EXPECT_EQ(s().attribute().fg, 3);
  EXPECT_EQ(s().attribute().bg, 3);
}

TEST_F(KitTest, BlankBannerLeavesACyanStripWithItsShadow) {
  resetScreen(con);
  showBanner(con, "  ");
  for (int x = 21; x <= 60; ++x) {
    EXPECT_EQ(s().cell(x, 2).attr.bg, 3) << x;
    EXPECT_EQ(s().cell(x, 3).attr.bg, 3) << x;
    EXPECT_EQ(s().cell(x, 2).ch, ' ');
  }
  // The shadow is the strip moved one right and one down, so it shows in column 61 and row 4,
  // while (21,4) and (61,2) stay blue.
  EXPECT_EQ(s().cell(61, 3).attr.bg, 0);
  EXPECT_EQ(s().cell(61, 4).attr.bg, 0);
  EXPECT_EQ(s().cell(22, 4).attr.bg, 0);
  EXPECT_EQ(s().cell(21, 4).attr.bg, 1);
  EXPECT_EQ(s().cell(61, 2).attr.bg, 1);
}

TEST_F(KitTest, ClearMenuBarLeavesColumn80) {
  resetScreen(con);
  // Writing the bottom-right cell would scroll the screen: set it directly.
  Attribute red = s().attribute();
  red.bg = 4;
  con.screen().cell(80, 25) = Cell{'Z', red};
  clearMenuBar(con);
  EXPECT_EQ(s().cell(80, 25).ch, 'Z');
  EXPECT_EQ(s().cell(80, 25).attr.bg, 4);
  EXPECT_EQ(s().cell(79, 25).attr.bg, 1);
  EXPECT_EQ(s().window(), (Window{1, 25, 79, 25}));
}

TEST_F(KitTest, WaitForEnterConsumesKeysUpToTheFirstEnterOnly) {
  sim.type("ab\rcd");
  waitForEnter(con);
  EXPECT_EQ(sim.keysWaiting(), 2u);
  EXPECT_EQ(con.readKey(), 'c');
}

TEST_F(KitTest, WaitForEnterDropsKeysWithoutACharacter) {
  sim.pressScan(28);  // even a scan code equal to... nothing ends it but Enter
  sim.pressScan(13);  // a scan code of 13 reads as 0, then 13
  sim.type("x");
  // No Enter is typed here: the wait ends on the 13 that follows the second 0, so 'x' is still
  // unread.
  waitForEnter(con);
  EXPECT_EQ(con.readKey(), 'x');
}

TEST_F(KitTest, QuitNowLeavesABlackScreenAndStatusZero) {
  resetScreen(con);
  con.writeText("title");
  // -1 tells "nothing was thrown" from the expected code 0, since quitNow() ends by throwing
  // ProgramEnd.
  int status = -1;
  try {
    quitNow(con);
  } catch (const ProgramEnd& end) {
    status = end.code;
  }
  EXPECT_EQ(status, 0);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(s().cell(x, y), (Cell{' ', s().attribute()}));
  EXPECT_EQ(s().attribute().bg, 0);
  EXPECT_EQ(s().cursorColumn(), 1);
  EXPECT_EQ(s().cursorRow(), 1);
  EXPECT_EQ(sim.lastFrame(), s());
}

TEST_F(KitTest, HintsStandOnTheBottomRow) {
  resetScreen(con);
  con.setTextColour(14);
  showContinueHint(con);
  EXPECT_EQ(s().rowText(25, 54, 79), "press ENTER to continue...");
  EXPECT_EQ(s().cell(54, 25).attr.fg, 14);
  // The 26 characters fill columns 54 to 79, so the cursor rests in column 80 without wrapping.
  EXPECT_EQ(s().cursorColumn(), 80);
  resetScreen(con);
  showQuitHint(con);
  EXPECT_EQ(s().rowText(25, 74, 79), "! QUIT");
  // resetScreen() keeps the text colour 14 set above, so the 7 comes from showQuitHint() itself;
  // the continue hint took the current colour.
  EXPECT_EQ(s().cell(74, 25).attr.fg, 7);
  EXPECT_EQ(s().cell(74, 25).attr.bg, 1);
}

TEST_F(KitTest, FramedBoxLeavesAShadowStripRightAndBelow) {
  resetScreen(con);
  framedBox(con, 31, 22, 49, 23, 3);
  EXPECT_EQ(s().window(), (Window{31, 22, 49, 23}));
  EXPECT_EQ(s().cell(31, 22).attr.bg, 3);
  EXPECT_EQ(s().cell(49, 23).attr.bg, 3);
  EXPECT_EQ(s().cell(50, 23).attr.bg, 0);
  EXPECT_EQ(s().cell(50, 24).attr.bg, 0);
  EXPECT_EQ(s().cell(32, 24).attr.bg, 0);
  EXPECT_EQ(s().cell(31, 24).attr.bg, 1);
  EXPECT_EQ(s().cell(50, 22).attr.bg, 1);
}

struct ToneCase {
  const char* name;
  void (*play)(Console&);
  std::vector<ToneSpan> spans;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class ToneSequence : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneSequence, PlaysItsStepsWithoutGapsAndEndsSilent) {
  SimulatedPlatform sim;
  Console con(sim);
  GetParam().play(con);
  EXPECT_EQ(sim.toneSpans(), GetParam().spans);
  EXPECT_TRUE(sim.silent());
  uint64_t length = 0;
  for (const auto& span : GetParam().spans) length += span.lengthMs;
  // The simulated clock has advanced by the sum of the lengths, so play() returns when the last
  // tone ends: for "error", 4 * 50 + 300 = 500 ms.
  EXPECT_EQ(sim.now(), length);
}

// Spans list start, length and pitch. Each start is the previous start plus its length, as in 0,
// 50, 100, 150, 200; changing one length moves every later start.
INSTANTIATE_TEST_SUITE_P(
    All, ToneSequence,
    ::testing::Values(
        ToneCase{"correct", toneCorrect, {{0, 100, 988}}},
        ToneCase{"error",
                 toneError,
                 {{0, 50, 861}, {50, 50, 767}, {100, 50, 683}, {150, 50, 645}, {200, 300, 512}}},
        ToneCase{
            "fall",
            toneFall,
            {{0, 300, 767}, {300, 300, 683}, {600, 300, 645}, {900, 300, 575}, {1200, 600, 512}}},
        ToneCase{
            "rise",
            toneRise,
            {{0, 300, 512}, {300, 300, 575}, {600, 300, 683}, {900, 300, 767}, {1200, 300, 861}}}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace pf
