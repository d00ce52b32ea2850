// SPDX-License-Identifier: MIT
#include "game/title_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "game/flag_letter.h"
#include "support/key_script.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::exitStatusOf;
using test::KeyScript;
using test::SimGame;

// One burst is ten writes of 40 ms, then the profile's pause.
constexpr uint64_t kStandardBurstMs = 1100;
constexpr uint64_t kQuickBurstMs = 400;

// The title window (8,6)-(74,12) read row by row up to the cursor.
std::string titleWindowUpToCursor(const Screen& s) {
  std::string text;
  for (int y = 6; y <= 12; ++y)
    for (int x = 8; x <= 74; ++x) {
      if (y == s.cursorRow() && x == s.cursorColumn()) return text;
      text.push_back(static_cast<char>(s.cell(x, y).ch));
    }
  return text;
}

bool isInstructionsPage(const Screen& s) {
  return s.rowText(25, 54, 79) == "press ENTER to continue...";
}

TEST(TitleScreen, BangEndsTheProgramOnABlackScreen) {
  for (const PacingProfile* pacing : {&PacingProfile::standard, &PacingProfile::quick}) {
    SimGame sg(*pacing);
    sg.sim.type("!y");
    EXPECT_EQ(exitStatusOf([&] { titleScreen(sg.game); }), 0) << pacing->name;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        ASSERT_EQ(sg.cell(x, y).ch, ' ') << pacing->name << " " << x << "," << y << "\n"
                                         << sg.picture();
        ASSERT_EQ(sg.cell(x, y).attr.bg, 0) << pacing->name << " " << x << "," << y;
      }
    EXPECT_EQ(sg.screen().cursorColumn(), 1);
    EXPECT_EQ(sg.screen().cursorRow(), 1);
    // Nothing after the "!" was looked at.
    EXPECT_EQ(sg.sim.keysWaiting(), 1u) << pacing->name;
  }
}

struct AnswerCase {
  const char* keys;
  bool instructions;
  int bursts;  // the burst after which the answer was read
};

TEST(TitleScreen, AnswersAreReadOneKeyPerBurst) {
  const AnswerCase cases[] = {
      {"y", true, 1},   {"Y", true, 1},    {"n", false, 1},   {"N", false, 1},
      {"xn", false, 2}, {"\r?Y", true, 3}, {"qwey", true, 4}, {"a1L0n", false, 5},
  };
  for (const PacingProfile* pacing : {&PacingProfile::standard, &PacingProfile::quick}) {
    uint64_t burstMs = pacing->isStandard() ? kStandardBurstMs : kQuickBurstMs;
    for (const AnswerCase& c : cases) {
      SimGame sg(*pacing);
      sg.sim.type(c.keys);
      KeyScript enter(sg.sim, {"\r", "\r"});
      titleScreen(sg.game);
      SCOPED_TRACE(std::string(pacing->name) + " keys " + c.keys);
      EXPECT_EQ(enter.answersTyped(), c.instructions ? 2u : 0u);
      if (c.instructions) {
        EXPECT_TRUE(isInstructionsPage(enter.frames()[0])) << enter.frames()[0].picture();
        EXPECT_EQ(enter.times()[0], c.bursts * burstMs);
      }
      EXPECT_EQ(sg.sim.now(), c.bursts * burstMs);
      EXPECT_EQ(sg.sim.keysWaiting(), 0u);
      // Every way out ends on a cleared blue screen.
      EXPECT_EQ(sg.row(1), std::string(80, ' ')) << sg.picture();
      EXPECT_EQ(sg.cell(40, 9).attr.bg, 1);
      EXPECT_EQ(sg.screen().window(), (Window{1, 1, 80, 25}));
    }
  }
}

struct TimingCase {
  const PacingProfile* pacing;
  uint64_t keyAtMs;
  uint64_t answeredAtMs;
};

TEST(TitleScreen, TheKeyIsLookedAtOnlyAfterEachBurstAndItsPause) {
  const TimingCase cases[] = {
      {&PacingProfile::standard, 0, 1100},    {&PacingProfile::standard, 500, 1100},
      {&PacingProfile::standard, 1100, 1100}, {&PacingProfile::standard, 1101, 2200},
      {&PacingProfile::standard, 5000, 5500}, {&PacingProfile::quick, 0, 400},
      {&PacingProfile::quick, 399, 400},      {&PacingProfile::quick, 401, 800},
      {&PacingProfile::quick, 5000, 5200},
  };
  for (const TimingCase& c : cases) {
    SimGame sg(*c.pacing);
    sg.sim.typeAt(c.keyAtMs, "n");
    titleScreen(sg.game);
    EXPECT_EQ(sg.sim.now(), c.answeredAtMs) << c.pacing->name << " key at " << c.keyAtMs;
    EXPECT_EQ(sg.sim.sleptMs(), c.answeredAtMs) << c.pacing->name << " key at " << c.keyAtMs;
  }
}

TEST(TitleScreen, AKeyWithoutACharacterIsOneDroppedKey) {
  SimGame sg;
  // 78 is the code of "N": as a scan code it must not answer the question.
  sg.sim.pressScan(78);
  sg.sim.type("y");
  KeyScript enter(sg.sim, {"\r", "\r"});
  titleScreen(sg.game);
  EXPECT_EQ(enter.answersTyped(), 2u);
  EXPECT_EQ(sg.sim.now(), 2 * kStandardBurstMs);
}

TEST(TitleScreen, StartsANewGame) {
  SimGame sg;
  sg.game.state.teams[1].score = 120;
  sg.game.state.teams[2].score = -40;
  sg.game.state.tieBreakerMode = Flag::yes;
  sg.sim.type("n");
  titleScreen(sg.game);
  EXPECT_EQ(sg.game.state.teams[1].score, 0);
  EXPECT_EQ(sg.game.state.teams[2].score, 0);
  EXPECT_EQ(sg.game.state.tieBreakerMode, Flag::no);
}

TEST(TitleScreen, FramesTheTitleUnderTheQuestion) {
  SimGame sg;
  sg.sim.queueRandom({0});
  sg.sim.type("n");
  titleScreen(sg.game);
  // The last frame shown is the one the answer was read on.
  const Screen& s = sg.sim.lastFrame();
  EXPECT_EQ(s.rowText(20, 23, 58), " WOULD YOU LIKE INSTRUCTIONS (Y/N)? ") << s.picture();
  EXPECT_EQ(s.cell(23, 20).attr.fg, 3);
  EXPECT_EQ(s.cell(58, 20).attr.bg, 5);
  EXPECT_EQ(s.cell(22, 20).attr.bg, 1);
  EXPECT_EQ(s.cell(59, 20).attr.bg, 1);
  EXPECT_EQ(s.rowText(25, 74, 79), "! QUIT");
  EXPECT_EQ(s.cell(74, 25).attr.fg, 7);
  EXPECT_EQ(s.cell(79, 25).attr.bg, 1);
  struct Ring {
    int x1, y1, x2, y2, bg;
  };
  for (Ring r : {Ring{6, 4, 76, 14, 5}, Ring{7, 5, 75, 13, 3}}) {
    EXPECT_EQ(s.cell(r.x1, r.y1).attr.bg, r.bg) << s.picture();
    EXPECT_EQ(s.cell(r.x2, r.y2).attr.bg, r.bg);
    EXPECT_EQ(s.cell(r.x1, r.y2).attr.bg, r.bg);
    EXPECT_EQ(s.cell(r.x2, r.y1).attr.bg, r.bg);
  }
  EXPECT_EQ(s.cell(8, 6).attr.bg, 0);
  EXPECT_EQ(s.cell(74, 12).attr.bg, 0);
  // No shadow.
  EXPECT_EQ(s.cell(77, 15).attr.bg, 1);
  EXPECT_EQ(s.cell(77, 5).attr.bg, 1);
  EXPECT_EQ(s.cell(7, 15).attr.bg, 1);
}

TEST(TitleScreen, EachBurstWritesTheTitleTenTimesInItsDrawnColour) {
  struct ColourCase {
    int draw;
    int colour;
  };
  // No draw gives cyan: two of the four are black.
  for (ColourCase c : {ColourCase{0, 5}, ColourCase{1, 1}, ColourCase{2, 0}, ColourCase{3, 0}}) {
    SimGame sg;
    sg.sim.queueRandom({c.draw});
    sg.sim.type("n");
    titleScreen(sg.game);
    const Screen& s = sg.sim.lastFrame();
    // 110 writes of 17 characters have run through the 67x7 window; the
    // window holds the last 6 full rows and 61 characters of the stream.
    std::string stream;
    for (int i = 0; i < 110; ++i) stream.append(kTitleText);
    std::string shown = titleWindowUpToCursor(s);
    ASSERT_EQ(shown.size(), 6u * 67 + 61) << s.picture();
    EXPECT_EQ(shown, stream.substr(stream.size() - shown.size())) << s.picture();
    // The last 170 characters are the burst's; those before are magenta.
    int cells = 0;
    for (int y = 6; y <= 12; ++y)
      for (int x = 8; x <= 74 && cells < static_cast<int>(shown.size()); ++x, ++cells) {
        int want = cells >= static_cast<int>(shown.size()) - 170 ? c.colour : 5;
        ASSERT_EQ(s.cell(x, y).attr.fg, want)
            << "draw " << c.draw << " at " << x << "," << y << "\n"
            << s.picture();
        ASSERT_EQ(s.cell(x, y).attr.bg, 0);
      }
  }
}

TEST(TitleScreen, EveryBurstDrawsItsOwnColour) {
  SimGame sg;
  sg.sim.queueRandom({1, 0, 1, 3});
  sg.sim.typeAt(4 * kStandardBurstMs, "n");
  titleScreen(sg.game);
  const Screen& s = sg.sim.lastFrame();
  std::string shown = titleWindowUpToCursor(s);
  // 2380 characters written: the window holds the last 437, which end with
  // the blue third burst and the black fourth; before them all is magenta.
  ASSERT_EQ(shown.size(), 437u) << s.picture();
  int cells = 0;
  for (int y = 6; y <= 12; ++y)
    for (int x = 8; x <= 74 && cells < 437; ++x, ++cells) {
      int fromEnd = 437 - cells;
      int want = fromEnd <= 170 ? 0 : fromEnd <= 340 ? 1 : 5;
      ASSERT_EQ(s.cell(x, y).attr.fg, want) << x << "," << y << "\n" << s.picture();
    }
}

}  // namespace
}  // namespace pf
