// SPDX-License-Identifier: MIT
#include "game/farewell.h"

#include <gtest/gtest.h>

#include <string>

#include "console/kit.h"
#include "game/flag_letter.h"
#include "game/main_flow.h"
#include "support/key_script.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::KeyScript;
using test::SimGame;

// The 21-character unit, a space, ten letters each followed by a space except for one closing
// blank, runs on without regard to row ends. A row of 80 holds three units and 17 characters more,
// so row 2 opens with the last four, "s h ". The shift comes round after 21 rows, which is why row
// 23 equals row 2. The text fills 23 * 80 + 8 = 1848 cells, exactly 88 units, so it stops at the
// end of a word.
TEST(SpacedNamePattern, FillsTwentyThreeRowsAndShiftsFromRowToRow) {
  SimGame sg;
  resetScreen(sg.console);
  showSpacedNamePattern(sg.game);
  EXPECT_EQ(sg.row(1),
            " p e n t a f l a s h  p e n t a f l a s h  p e n t a f l a s h  p e n t a f l a ")
      << sg.picture();
  EXPECT_EQ(sg.row(2),
            "s h  p e n t a f l a s h  p e n t a f l a s h  p e n t a f l a s h  p e n t a f ");
  EXPECT_EQ(sg.row(3),
            "l a s h  p e n t a f l a s h  p e n t a f l a s h  p e n t a f l a s h  p e n t ");
  EXPECT_EQ(sg.row(23),
            "s h  p e n t a f l a s h  p e n t a f l a s h  p e n t a f l a s h  p e n t a f ");
  EXPECT_EQ(sg.row(24), "l a s h " + std::string(72, ' '));
  EXPECT_EQ(sg.row(25), std::string(80, ' '));
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(sg.cell(x, y).attr.bg, 1) << x << "," << y;
      // The foreground is compared only where the pattern was written; the blank cells after
      // column 8 of row 24 have to match in background alone.
      if (y <= 23 || (y == 24 && x <= 8)) {
        ASSERT_EQ(sg.cell(x, y).attr.fg, 8) << x << "," << y;
      }
    }
  // The cursor rests right behind the last character, with no line feed after it.
  EXPECT_EQ(sg.screen().cursorRow(), 24);
  EXPECT_EQ(sg.screen().cursorColumn(), 9);
}

// One row of input: the keys typed ahead, where the last one alone is a valid answer, and the flag
// it must leave.
struct PlayAgainCase {
  const char* keys;
  Flag answer;
};

TEST(PlayAgain, OnlyYesOrNoAnswers) {
  // The mixed rows put letters, Enter, a space, digits, punctuation and Escape before the answer;
  // each must be passed over.
  const PlayAgainCase cases[] = {
      {"y", Flag::yes}, {"Y", Flag::yes},       {"n", Flag::no},
      {"N", Flag::no},  {"x\r q!y", Flag::yes}, {"?1 \x1bn", Flag::no},
  };
  for (const PlayAgainCase& c : cases) {
    SimGame sg;
    // The flag starts as the opposite of the expected answer, so a call that left it untouched
    // would fail.
    sg.game.state.playAgain = flagOf(c.answer == Flag::no);
    sg.sim.type(c.keys);
    askPlayAgain(sg.game);
    EXPECT_EQ(sg.game.state.playAgain, c.answer) << c.keys;
    // Nothing may stay queued: rejected keys are consumed along with the answer.
    EXPECT_EQ(sg.sim.keysWaiting(), 0u) << c.keys;
  }
}

TEST(PlayAgain, AScanCodeIsNoAnswer) {
  SimGame sg;
  // 78 is also the character code of "N", so reading the scan code as a plain character would
  // answer no and leave the "y" unread.
  sg.sim.pressScan(78);  // the code of "N"
  sg.sim.type("y");
  askPlayAgain(sg.game);
  EXPECT_EQ(sg.game.state.playAgain, Flag::yes);
}

TEST(PlayAgain, TheQuestionStandsOnThePattern) {
  SimGame sg;
  // A foreign background and a small window are left set on purpose: the question has to come out
  // at its full-screen position and in its own colours regardless.
  sg.console.setBackground(4);
  sg.console.setWindow(5, 5, 10, 10);
  // A frame is kept for each scripted key, showing the screen that key answers: one before the
  // rejected "z", one before the "n".
  KeyScript keys(sg.sim, {"z", "n"});
  askPlayAgain(sg.game);
  ASSERT_EQ(keys.frames().size(), 2u);
  for (const Screen& s : keys.frames()) {
    EXPECT_EQ(s.rowText(12, 19, 55), " WOULD YOU LIKE TO PLAY AGAIN? (y/n) ") << s.picture();
    EXPECT_EQ(s.cell(20, 12).attr.fg, 15);
    EXPECT_EQ(s.cell(55, 12).attr.bg, 1);
    // The pattern stays around the question.
    EXPECT_EQ(s.rowText(12, 1, 18), "h  p e n t a f l a") << s.picture();
    EXPECT_EQ(s.cell(18, 12).attr.fg, 8);
    EXPECT_EQ(s.rowText(11, 19, 55), "  p e n t a f l a s h  p e n t a f l ") << s.picture();
    EXPECT_EQ(s.cell(1, 25).attr.bg, 1);
  }
  // The second frame predates the "n", so equality with the final screen shows that the answer
  // changes nothing on it.
  EXPECT_EQ(sg.screen(), keys.frames()[1]) << "nothing is echoed\n" << sg.picture();
}

TEST(Goodbye, EndsOnTheFirstKeyAndLeavesItUnread) {
  struct Case {
    uint64_t keyAtMs;
    uint64_t endsAtMs;
  };
  // The key is looked for only after each 100 ms pass, so the end falls on the first multiple of
  // 100 at or after the key, and never before 100: a key at 0 still waits out one pass, and one at
  // 101 just misses the first check and ends at 200.
  for (Case c : {Case{0, 100}, Case{100, 100}, Case{101, 200}, Case{250, 300}}) {
    SimGame sg;
    sg.sim.typeAt(c.keyAtMs, "k");
    goodbyeScreen(sg.game);
    EXPECT_EQ(sg.sim.now(), c.endsAtMs) << c.keyAtMs;
    EXPECT_EQ(sg.sim.keysWaiting(), 1u);
    EXPECT_EQ(sg.console.readKey(), 'k');
  }
}

// Checks what each goodbye run must end with, whatever rectangles were drawn: a 19 by 9 box in
// background 1, the message on its fifth row, and the window still set to the box.
void expectMessageBox(const Screen& s) {
  for (int y = 12; y <= 20; ++y)
    for (int x = 30; x <= 48; ++x) ASSERT_EQ(s.cell(x, y).attr.bg, 1) << x << "," << y;
  EXPECT_EQ(s.rowText(16, 30, 48), " HAVE A NICE DAY!  ") << s.picture();
  EXPECT_EQ(s.cell(31, 16).attr.fg, 15);
  EXPECT_EQ(s.rowText(15, 30, 48), std::string(19, ' '));
  EXPECT_EQ(s.window(), (Window{30, 12, 48, 20}));
}

TEST(Goodbye, RectanglesPileUpOnABlackScreen) {
  SimGame sg;
  sg.console.setBackground(1);
  // This text and the blue background must both be gone at the end, hence the checks of row 1 and
  // its corners below.
  sg.console.writeText("left from before");
  // x, y, w, h and the background of each pass.
  sg.sim.queueRandom({9, 4, 3, 2, 2, 60, 21, 9, 3, 13});
  // A key at 150 ms lets two passes run, which use up the ten queued numbers, five to a pass.
  sg.sim.typeAt(150, "k");
  goodbyeScreen(sg.game);
  const Screen& s = sg.screen();
  expectMessageBox(s);
  // The queued 9, 4, 3, 2 become column 10, row 5, right edge 10 + 3 = 13 and bottom edge 5 + 2 =
  // 7, both edges included. The cells just past them stay black.
  EXPECT_EQ(s.cell(10, 5).attr.bg, 2) << s.picture();
  EXPECT_EQ(s.cell(13, 7).attr.bg, 2);
  EXPECT_EQ(s.cell(14, 7).attr.bg, 0);
  EXPECT_EQ(s.cell(10, 8).attr.bg, 0);
  // The second rectangle, (61,22)-(70,25), in 13 modulo 8: magenta.
  EXPECT_EQ(s.cell(61, 22).attr.bg, 5);
  EXPECT_EQ(s.cell(70, 25).attr.bg, 5);
  EXPECT_EQ(s.cell(71, 25).attr.bg, 0);
  EXPECT_EQ(s.rowText(1), std::string(80, ' '));
  EXPECT_EQ(s.cell(1, 1).attr.bg, 0);
  EXPECT_EQ(s.cell(80, 1).attr.bg, 0);
}

TEST(Goodbye, ARectangleIgnoredOnTheFirstPassColoursTheWholeScreen) {
  SimGame sg;
  // x = 76 with w = 9 ends beyond column 80.
  sg.sim.queueRandom({75, 0, 9, 0, 12});
  // A key already waiting ends the run after a single pass, so no later rectangle can paint over
  // the result.
  sg.sim.type("k");
  goodbyeScreen(sg.game);
  const Screen& s = sg.screen();
  expectMessageBox(s);
  // With the rectangle refused, the window is still the full screen and the clearing fills it in
  // 12 modulo 8 = 4. The samples take in opposite corners and cells bordering the message box.
  for (auto [x, y] : {std::pair{1, 1}, {80, 25}, {29, 12}, {49, 20}, {40, 21}, {76, 1}})
    EXPECT_EQ(s.cell(x, y).attr.bg, 4) << x << "," << y << "\n" << s.picture();
}

TEST(Goodbye, ARectangleIgnoredLaterOnlyRecoloursTheMessageBox) {
  SimGame sg;
  // A fitting rectangle, then one whose bottom row would be 28.
  sg.sim.queueRandom({0, 0, 1, 1, 6, 10, 20, 0, 7, 4});
  sg.sim.typeAt(150, "k");
  goodbyeScreen(sg.game);
  const Screen& s = sg.screen();
  expectMessageBox(s);
  EXPECT_EQ(s.cell(1, 1).attr.bg, 6) << s.picture();
  EXPECT_EQ(s.cell(2, 2).attr.bg, 6);
  // By the second pass the window is the message box left by the first, so the refused rectangle's
  // colour lands there and is covered when the box is drawn again. Neither (11,21), where that
  // rectangle would have begun, nor the cells beside the box may change.
  for (auto [x, y] : {std::pair{3, 3}, {80, 25}, {11, 21}, {29, 12}, {49, 20}})
    EXPECT_EQ(s.cell(x, y).attr.bg, 0) << x << "," << y << "\n" << s.picture();
}

}  // namespace
}  // namespace pf

namespace pf {
namespace {

// Searches row by row, so a text broken across two rows is not found.
bool showsText(const Screen& s, std::string_view text) {
  for (int y = 1; y <= Screen::kHeight; ++y)
    if (s.rowText(y).find(text) != std::string::npos) return true;
  return false;
}

TEST(WholeRun, QuitInTheFirstRoundEndsThroughTheGoodbyeScreen) {
  for (const PacingProfile* pacing : {&PacingProfile::standard, &PacingProfile::quick}) {
    test::TempFolder folder;
    SimGame sg(*pacing);
    // One entry per prompt, in the order the game asks; an added or dropped prompt would shift
    // every later answer and the frame numbers used below.
    KeyScript keys(sg.sim, {"n", "RED\r", "BLUE\r", "y", "\r", "*", "k"});
    int status = test::exitStatusOf([&] { gameMain(sg.game); });
    SCOPED_TRACE(pacing->name);
    EXPECT_EQ(status, 0) << sg.picture();
    // Stops here if the script ran short, since frame 6 is indexed below.
    ASSERT_EQ(keys.answersTyped(), 7u) << sg.picture();
    EXPECT_TRUE(showsText(keys.frames()[0], " WOULD YOU LIKE INSTRUCTIONS (Y/N)? "));
    EXPECT_TRUE(showsText(keys.frames()[3], "ARE YOU SURE? (Y/N)>"));
    EXPECT_TRUE(showsText(keys.frames()[6], " HAVE A NICE DAY! ")) << keys.frames()[6].picture();
    for (const Screen& frame : keys.frames())
      EXPECT_FALSE(showsText(frame, "PLAY AGAIN")) << frame.picture();
    EXPECT_EQ(sg.game.state.teams[1].name.str(), "RED");
    EXPECT_EQ(sg.game.state.teams[2].name.str(), "BLUE");
    EXPECT_EQ(sg.game.state.quitFlag, Flag::yes);
    // The goodbye key is never read; the run ends on a cleared black screen.
    EXPECT_EQ(sg.sim.keysWaiting(), 1u);
    for (int y = 1; y <= 25; ++y) {
      EXPECT_EQ(sg.screen().rowText(y), std::string(80, ' ')) << sg.picture();
      EXPECT_EQ(sg.cell(1, y).attr.bg, 0);
      EXPECT_EQ(sg.cell(80, y).attr.bg, 0);
    }
  }
}

}  // namespace
}  // namespace pf
