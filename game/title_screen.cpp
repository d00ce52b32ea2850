// SPDX-License-Identifier: MIT
#include "game/title_screen.h"

#include "console/colours.h"
#include "console/kit.h"
#include "game/instructions.h"
#include "game/yes_no.h"

namespace pf {

namespace {

// Asks whether instructions are wanted and animates the title until a key answers. titleScreen
// draws the question and frame and resets the scores, then runTitleBursts repeats the text in
// random colours and returns the answer that decides whether showInstructions runs. The screen is
// cleared again before it returns.
constexpr int kOpeningWrites = 100;
constexpr int kWritesPerBurst = 10;
constexpr int kBurstStepMs = 40;

void drawTitleFrame(Console& con) {
  fillWindow(con, 6, 4, 76, 14, kMagenta);
  fillWindow(con, 7, 5, 75, 13, kCyan);
  fillWindow(con, 8, 6, 74, 12, kBlack);
}

// Runs colour bursts until a key answers the question; returns 'Y' or 'N'.
// Only one key is looked at per burst: keys typed meanwhile wait their turn.
char runTitleBursts(Game& game) {
  Console& con = game.console;
  for (;;) {
    con.randomize();
    int colour = titleBurstColour(con.randomBelow(4));
    for (int i = 0; i < kWritesPerBurst; ++i) {
      con.setTextColour(colour);
      con.delayMs(kBurstStepMs);
      con.writeText(kTitleText);
    }
    // In the standard pacing a burst takes 10 x 40 + 700 = 1100 ms, so an answer can wait about
    // that long before it is seen.
    if (game.pacing.titleBurstPauseMs > 0) con.delayMs(game.pacing.titleBurstPauseMs);
    if (!con.keyPressed()) continue;
    int key = readWholeKey(con);
    if (key == '!') quitNow(con);
    char answer = foldYesNo(key);
    // A 0 means the key was neither yes nor no, and the bursts go on.
    if (answer != 0) return answer;
  }
}

}  // namespace

int titleBurstColour(int r) {
  switch (r) {
    case 0:
      return kMagenta;
    case 1:
      return kBlue;
    default:
      return kBlack;
  }
}

void titleScreen(Game& game) {
  Console& con = game.console;
  resetScreen(con);
  showQuitHint(con);
  con.setTextColour(kCyan);
  con.setBackground(kMagenta);
  con.gotoXY(23, 20);
  con.writeText(" WOULD YOU LIKE INSTRUCTIONS (Y/N)? ");

  startGame(game.state);

  drawTitleFrame(con);
  con.setTextColour(kMagenta);
  for (int i = 0; i < kOpeningWrites; ++i) con.writeText(kTitleText);

  if (runTitleBursts(game) == 'Y') showInstructions(game);
  resetScreen(con);
}

}  // namespace pf
