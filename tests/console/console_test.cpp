// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "console/simulated_platform.h"
#include "files/runtime_error.h"

namespace pf {
namespace {

struct ConsoleTest : ::testing::Test {
  SimulatedPlatform sim;
  Console con{sim};
};

TEST_F(ConsoleTest, ReadLineEchoesAndEndsOnTheNextRow) {
  con.setWindow(10, 5, 30, 8);
  con.gotoXY(3, 2);
  sim.type("hello\r");
  EXPECT_EQ(con.readLine(255), "hello");
  EXPECT_EQ(con.screen().rowText(6, 12, 16), "hello");
  EXPECT_EQ(con.whereX(), 1);
  EXPECT_EQ(con.whereY(), 3);
}

TEST_F(ConsoleTest, ReadLineBackspaceErasesTypedCharactersOnly) {
  con.writeText(">");
  sim.type("ab\b\b\bcd\bx\r");
  EXPECT_EQ(con.readLine(255), "cx");
  EXPECT_EQ(con.screen().rowText(1, 1, 5), ">cx  ");
}

TEST_F(ConsoleTest, ReadLineTakesAtMost126CharactersAndReturnsTheFirstMaxLen) {
  sim.type(std::string(130, 'q') + "\r");
  EXPECT_EQ(con.readLine(255), std::string(126, 'q'));
  sim.type("TEAMALPHA1\r");
  EXPECT_EQ(con.readLine(8), "TEAMALPH");
  // The whole typed text was echoed although only eight characters count.
  EXPECT_EQ(con.screen().rowText(3, 1, 10), "TEAMALPHA1");
}

TEST_F(ConsoleTest, ReadLineIgnoresKeysWithoutACharacterAndControlKeys) {
  sim.type("a");
  sim.pressScan(72);  // an arrow key
  sim.type(std::string("\x1b\tb\r", 4));
  EXPECT_EQ(con.readLine(255), "ab");
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCode) {
  sim.pressScan(59);
  sim.type("x");
  EXPECT_TRUE(con.keyPressed());
  EXPECT_EQ(con.readKey(), 0);
  EXPECT_TRUE(con.keyPressed());  // the scan code is still waiting
  EXPECT_EQ(con.readKey(), 59);
  EXPECT_EQ(con.readKey(), 'x');
  EXPECT_FALSE(con.keyPressed());
}

TEST_F(ConsoleTest, KeyPressedConsumesNothing) {
  sim.type("k");
  EXPECT_TRUE(con.keyPressed());
  EXPECT_TRUE(con.keyPressed());
  EXPECT_EQ(con.readKey(), 'k');
}

TEST_F(ConsoleTest, KeyPressedSeesAKeyOnlyOnceItHasArrived) {
  sim.typeAt(500, "z");
  EXPECT_FALSE(con.keyPressed());
  con.delayMs(499);
  EXPECT_FALSE(con.keyPressed());
  con.delayMs(1);
  EXPECT_TRUE(con.keyPressed());
}

TEST_F(ConsoleTest, PollingInALoopLetsVirtualTimePassWithoutSkippingKeys) {
  sim.typeAt(1000, "\r");
  while (!con.keyPressed()) {
  }
  EXPECT_EQ(sim.now(), 1000u);
}

TEST_F(ConsoleTest, DelayAdvancesTheClockAndShowsTheScreen) {
  int before = sim.framesPresented();
  con.writeText("frame");
  con.delayMs(40);
  EXPECT_EQ(sim.now(), 40u);
  EXPECT_EQ(sim.framesPresented(), before + 1);
  EXPECT_EQ(sim.lastFrame().rowText(1, 1, 5), "frame");
  con.delayMs(0);
  con.delayMs(-5);
  EXPECT_EQ(sim.now(), 40u);
}

// A platform whose pauses wake a little late, as real ones do.
struct LateWaker : SimulatedPlatform {
  std::vector<uint64_t> deadlines;
  uint64_t lateMs = 2;
  void sleepUntil(uint64_t deadlineMs) override {
    deadlines.push_back(deadlineMs);
    SimulatedPlatform::sleepUntil(deadlineMs + lateMs);
  }
};

TEST(ConsoleDelay, BackToBackPausesDoNotAddUpTheirOversleep) {
  LateWaker late;
  Console con(late);
  for (int i = 0; i < 5; ++i) con.delayMs(100);
  EXPECT_EQ(late.deadlines, (std::vector<uint64_t>{100, 200, 300, 400, 500}));
  // A pause after other waiting starts from now.
  late.advance(50);
  con.delayMs(100);
  EXPECT_EQ(late.deadlines.back(), 652u);
}

// Pauses back to back, as letters are dealt, with the program halted in the
// middle of the third: stopped by Ctrl-Z until fg, or waiting for a larger
// window. The halt is not oversleep: the third pause takes up the time it
// had left, and the pauses after it keep their own length from there.
TEST(ConsoleDelay, AHaltIsNoOversleepForTheNextPauses) {
  struct Case {
    const char* name;
    std::function<void(LateWaker&)> wakeLate;  // how the pauses oversleep besides
    std::vector<uint64_t> wakes;
  };
  const Case cases[] = {
      {"on time", [](LateWaker& p) { p.lateMs = 0; }, {100, 200, 30300, 30400, 30500, 30600}},
      // Two milliseconds late each: still no drift, also across the halt.
      {"late", [](LateWaker&) {}, {102, 202, 30302, 30402, 30502, 30602}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LateWaker sim;
    c.wakeLate(sim);
    Console con(sim);
    sim.haltAt(250, 30000);
    std::vector<uint64_t> wakes;
    for (int i = 0; i < 6; ++i) {
      con.delayMs(100);
      wakes.push_back(sim.now());
    }
    EXPECT_EQ(wakes, c.wakes);
    EXPECT_EQ(sim.haltedMs(), 30000u);
  }
}

TEST_F(ConsoleTest, PausesAfterPollsStartFromNow) {
  con.delayMs(100);
  EXPECT_FALSE(con.keyPressed());
  EXPECT_FALSE(con.keyPressed());  // the second poll waits a millisecond
  con.delayMs(100);
  EXPECT_EQ(sim.now(), 201u);
}

TEST_F(ConsoleTest, OnlyAPollThatWaitsShowsTheScreen) {
  con.writeText("a");
  con.delayMs(10);
  int before = sim.framesPresented();
  con.writeText("b");
  EXPECT_FALSE(con.keyPressed());  // returns at once: nothing shown
  EXPECT_EQ(sim.framesPresented(), before);
  EXPECT_FALSE(con.keyPressed());  // waits a little: the screen is shown first
  EXPECT_EQ(sim.framesPresented(), before + 1);
  EXPECT_EQ(sim.lastFrame().rowText(1, 1, 2), "ab");
}

TEST_F(ConsoleTest, WritesAloneShowNothing) {
  int before = sim.framesPresented();
  con.writeText("no wait yet");
  EXPECT_EQ(sim.framesPresented(), before);
}

TEST_F(ConsoleTest, SoundBelow19HertzIsIgnored) {
  con.soundOn(18);
  EXPECT_TRUE(sim.toneChanges().empty());
  con.soundOn(19);
  con.delayMs(10);
  con.soundOff();
  ASSERT_EQ(sim.toneSpans().size(), 1u);
  EXPECT_EQ(sim.toneSpans()[0], (ToneSpan{0, 10, 19}));
}

TEST_F(ConsoleTest, RandomBelowStaysInRangeAndZeroForZero) {
  EXPECT_EQ(con.randomBelow(0), 0);
  con.randomize();
  int seen[5] = {};
  for (int i = 0; i < 5000; ++i) {
    int v = con.randomBelow(5);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 5);
    ++seen[v];
  }
  for (int count : seen) EXPECT_GT(count, 850);  // about 1000 each
}

TEST_F(ConsoleTest, EndProgramShowsTheScreenAndCarriesTheStatus) {
  con.writeText("last");
  try {
    con.endProgram(7);
    FAIL() << "endProgram returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 7);
  }
  EXPECT_EQ(sim.lastFrame().rowText(1, 1, 4), "last");
}

// However a program's body ends, the terminal is left with the screen as it
// stands then, not with the frame of its last wait.
TEST(ConsoleRun, ShowsTheScreenAsItStandsOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(Console&)> end;
  };
  const Case cases[] = {
      {"return", [](Console&) {}},
      {"endProgram", [](Console& con) { con.endProgram(0); }},
      {"failed file operation",
       [](Console&) {
         throw RuntimeError{2, "open of file \"TP\""};
       }},
      {"other exception", [](Console&) { throw std::runtime_error("bug"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedPlatform sim;
    Console con(sim);
    sim.type("\r");
    try {
      con.run([&] {
        con.writeText("waited");
        con.readKey();
        con.writeText(" after");
        c.end(con);
      });
    } catch (...) {
    }
    EXPECT_EQ(sim.lastFrame().rowText(1, 1, 12), "waited after");
  }
}

TEST(RuntimeErrorReport, HasThreeDigitsAndTheLocation) {
  EXPECT_EQ((RuntimeError{2, "open of file \"dictiona\""}.report()),
            "Runtime error 002 at open of file \"dictiona\".");
  EXPECT_EQ((RuntimeError{106, "x"}.report()), "Runtime error 106 at x.");
}

}  // namespace
}  // namespace pf
