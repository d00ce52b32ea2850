// SPDX-License-Identifier: MIT
#include "game/instructions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/kit.h"
#include "support/key_script.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::KeyScript;
using test::SimGame;

// One row of a page as the player sees it: its text from column 1, and its
// colours as runs from column 1: "y18 w5 y2" is 18 cells yellow, 5 white,
// 2 yellow. y yellow, w white, Y blinking yellow, W blinking white, h white
// on the cyan heading background, "." blank. Cells past the runs are blank.
// Everything but the headings is on blue.
struct PageRow {
  // Padded with blanks to 80 columns before the comparison, so trailing blanks need writing out
  // only for the reader or to line up with a run.
  std::string_view text;
  // Counts cells, blanks included: " To find the most " fills the 18 of "y18", then PENTO takes
  // "w5" and 's takes "y2".
  std::string_view runs;
};

// Index 0 is screen row 1. The last row's runs add up to 53 + 26 = 79, so column 80 stays blank.
const PageRow kFirstPage[25] = {
    {"", ""},
    {" OBJECT OF THE GAME:", "h20"},
    {" To find the most PENTO's", "y18 w5 y2"},
    {"", ""},
    {" A PENTO is a five letter word with all letters distinct.", "y3 W5 y49"},
    {"", ""},
    {" EXAMPLES OF PENTOS:", "h20"},
    {"       PENTO's:", "w12 y3"},
    {"         hands    wires     quite    first   joint", "y50"},
    {"       NOT PENTOs:", "Y11 w5 y2"},
    {"         hand  - Only has 4 letters (need 5)", "y44"},
    {"         stops - Has duplicate letters (the letter 's' appears twice)", "y69"},
    {"         zxcvb - This is not an English word", "y44"},
    {"", ""},
    {" HOW TO PLAY: ", "h14"},
    {" The players must divide up into one or two teams.", "y50"},
    {" Letters will appear on the board one at a time.", "y48"},
    {" When you see a PENTO, push your team's button, enter your word, and press ENTER",
     "y16 w5 y59"},
    {"", ""},
    {"", ""},
    {" WHICH BUTTON TO PRESS:", "h23"},
    {"       Team 1 can press either A or 1.", "y38"},
    {"       Team 2 can press either L or 0.", "y38"},
    {"", ""},
    {"                                                     press ENTER to continue...", ".53 y26"},
};

// Texts are compared character by character, spelling included, so a change of wording in the game
// has to be made here too. The ENTER prompt is white on this page but yellow on the first.
const PageRow kSecondPage[25] = {
    {"", ""},
    {" SCORING:", "h9"},
    {" You will recieve points for the letters in your PENTO.", "y49 w6"},
    {" The points range from 1 - 10 (ie. a=1,d=2,v=5,z=10).", "y53"},
    {" The points multiply with each new round (eg.in round 3: z=3x10=30 points!).", "y76"},
    {" Points are lost when a player tries to enter an invalid PENTO.", "y57 w5 y1"},
    {" Bonus points are awarded when a team reaches 10 words before the time is up.", "y77"},
    {"", ""},
    {" There are 3 rounds.", "y20"},
    {" A round ends when either: all 100 letters are turned     OR", "y60"},
    {"                           a team finds 10 words before the letters expire.", "y75"},
    {" The subsequent rounds will turn letters quicker and will thus reward", "y69"},
    {" higher points for a correct PENTO.", "y29 w6"},
    {"", ""},
    {" BONUS ROUND:", "h13"},
    {" Once a winner is determined, the winning team will proceed to the bonus round  ", "y80"},
    {" (SCRAMBLITZ).", "y14"},
    {" The winner must unscramble as many PENTO's as possible.", "y36 w5 y15"},
    {" The bonus round will stop after three wrong guesses or after the time expires.", "y79"},
    {" Note: You will never be cut off in the MIDDLE of solving one.", "y62"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"                                                     press ENTER to continue...", ".53 w26"},
};

// Turns runs into one colour letter per column: "y18 w5 y2" gives 25 letters, then 55 dots. A run
// without a number makes std::stoi throw.
std::string expandRuns(std::string_view runs) {
  std::string codes;
  // The braces matter: with parentheses this line would declare a function instead of a stream.
  std::istringstream in{std::string(runs)};
  std::string run;
  while (in >> run) codes.append(static_cast<size_t>(std::stoi(run.substr(1))), run[0]);
  // Fills up to 80 with the blank code, and would also cut off runs that add up to more than 80.
  codes.resize(Screen::kWidth, '.');
  return codes;
}

// A negative fg means that neither foreground nor blink is compared.
struct Look {
  int fg;
  bool blink;
  int bg;
};

// A letter not listed here counts as blank, so a new colour letter in the tables needs a case of
// its own or its foreground goes unchecked.
Look lookOf(char code) {
  switch (code) {
    case 'y':
      return {14, false, 1};
    case 'w':
      return {15, false, 1};
    case 'Y':
      return {14, true, 1};
    case 'W':
      return {15, true, 1};
    case 'h':
      return {15, false, 3};
    default:
      return {-1, false, 1};  // blank: only the background is seen
  }
}

// Every cell against the page; the first mismatches are listed.
std::string pageMismatches(const Screen& screen, const PageRow (&page)[25]) {
  std::ostringstream out;
  int found = 0;
  // The page tables have 25 rows, so this loop relies on kHeight being no larger.
  for (int y = 1; y <= Screen::kHeight; ++y) {
    std::string text(page[y - 1].text);
    text.resize(Screen::kWidth, ' ');
    std::string codes = expandRuns(page[y - 1].runs);
    for (int x = 1; x <= Screen::kWidth; ++x) {
      const Cell& cell = screen.cell(x, y);
      Look want = lookOf(codes[x - 1]);
      // The background must also have been set explicitly: a cell that still has the default
      // background fails even if its number matches.
      bool ok = cell.ch == static_cast<uint8_t>(text[x - 1]) && cell.attr.bg == want.bg &&
                !cell.attr.defaultBg;
      if (want.fg >= 0) ok = ok && cell.attr.fg == want.fg && cell.attr.blink == want.blink;
      // found goes up only for a bad cell, because && stops at a good one. After eight reports the
      // loops run on without adding text.
      if (!ok && found++ < 8) {
        // The int casts print codes and colours as numbers rather than as raw characters.
        out << "(" << x << "," << y << ") ch " << int(cell.ch) << " fg " << int(cell.attr.fg)
            << " bg " << int(cell.attr.bg) << " blink " << cell.attr.blink << "; want '"
            << text[x - 1] << "' code " << codes[x - 1] << "\n";
      }
    }
  }
  // An empty result means that the whole page matched, which is why the tests compare it with "".
  return out.str();
}

TEST(Instructions, BothPagesShowEveryPieceInItsColour) {
  SimGame sg;
  KeyScript keys(sg.sim, {"\r", "\r"});
  showInstructions(sg.game);
  // Stops before the indexing below if a page did not ask for its key.
  ASSERT_EQ(keys.frames().size(), 2u) << sg.picture();
  EXPECT_EQ(pageMismatches(keys.frames()[0], kFirstPage), "") << keys.frames()[0].picture();
  EXPECT_EQ(pageMismatches(keys.frames()[1], kSecondPage), "") << keys.frames()[1].picture();
}

TEST(Instructions, LeaveTheWholeScreenBlueWithWhiteText) {
  SimGame sg;
  // A small window is set first, so the full window expected below must come from showInstructions
  // itself.
  sg.console.setWindow(10, 10, 20, 12);
  KeyScript keys(sg.sim, {"\r", "\r"});
  showInstructions(sg.game);
  EXPECT_EQ(sg.screen().window(), (Window{1, 1, 80, 25}));
  EXPECT_EQ(sg.screen().attribute().bg, 1);
  EXPECT_EQ(sg.screen().attribute().fg, 15);
  EXPECT_FALSE(sg.screen().attribute().blink);
}

// Each frame is the screen at the moment its key is given. The first Enter, at index 2, is
// therefore still on page one, and index 3 is the first frame of page two.
TEST(Instructions, EachPageWaitsForEnterAndDropsOtherKeys) {
  SimGame sg;
  KeyScript keys(sg.sim, {"x", "?", "\r", "q", "\x1b", "\r"});
  showInstructions(sg.game);
  ASSERT_EQ(keys.frames().size(), 6u) << sg.picture();
  for (int i : {0, 1, 2})
    EXPECT_EQ(pageMismatches(keys.frames()[i], kFirstPage), "") << i << keys.frames()[i].picture();
  for (int i : {3, 4, 5})
    EXPECT_EQ(pageMismatches(keys.frames()[i], kSecondPage), "") << i << keys.frames()[i].picture();
  // Rejected keys are taken out of the queue, not left for whatever reads next.
  EXPECT_EQ(sg.sim.keysWaiting(), 0u);
}

TEST(Instructions, TheRoundCommandLeavesABlankBlueScreen) {
  SimGame sg;
  sg.console.setBackground(5);
  // Leaves text on another background, so the blank blue screen at the end cannot be a leftover of
  // the start.
  sg.console.writeText("round screen");
  KeyScript keys(sg.sim, {"\r", "\r"});
  instructionsCommand(sg.game);
  ASSERT_EQ(keys.answersTyped(), 2u);
  // The second page was still complete when the last Enter came, so the clearing checked below
  // happens after that key.
  EXPECT_EQ(pageMismatches(keys.frames()[1], kSecondPage), "") << keys.frames()[1].picture();
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(sg.cell(x, y).ch, ' ') << x << "," << y << "\n" << sg.picture();
      ASSERT_EQ(sg.cell(x, y).attr.bg, 1) << x << "," << y << "\n" << sg.picture();
    }
  EXPECT_EQ(sg.screen().window(), (Window{1, 1, 80, 25}));
}

}  // namespace
}  // namespace pf
