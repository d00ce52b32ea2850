// SPDX-License-Identifier: MIT
#include "game/farewell.h"

#include "console/colours.h"
#include "console/kit.h"
#include "game/yes_no.h"

namespace pf {

namespace {

constexpr std::string_view kSpacedName = " p e n t a f l a s h ";
constexpr int kPatternWrites = 88;
constexpr int kGoodbyePassMs = 100;

// One random rectangle in a random background. A rectangle that does not
// fit on the screen is ignored by setWindow, so the window in force (the
// message box, or on the first pass the whole screen) takes the colour.
void drawRandomRectangle(Console& con) {
  int x = con.randomBelow(80) + 1;
  int y = con.randomBelow(25) + 1;
  int w = con.randomBelow(10);
  int h = con.randomBelow(8);
  con.setWindow(x, y, x + w, y + h);
  con.setBackground(con.randomBelow(16));
  con.clearWindow();
}

void drawGoodbyeMessage(Console& con) {
  con.setWindow(30, 12, 48, 20);
  con.setBackground(kBlue);
  con.clearWindow();
  con.setTextColour(kWhite);
  for (int i = 0; i < 4; ++i) con.writeLine();
  con.writeText(" HAVE A NICE DAY! ");
}

}  // namespace

void showSpacedNamePattern(Game& game) {
  Console& con = game.console;
  con.setBackground(kBlue);
  con.clearWindow();
  for (int i = 0; i < kPatternWrites; ++i) {
    con.setTextColour(kDarkGrey);
    con.writeText(kSpacedName);
  }
}

void askPlayAgain(Game& game) {
  Console& con = game.console;
  resetScreen(con);
  showSpacedNamePattern(game);
  con.setWindow(19, 12, 55, 12);
  con.setBackground(kBlue);
  con.setTextColour(kWhite);
  con.clearWindow();
  con.writeLine();  // scrolls the one-row window, which stays blank
  con.writeText(" WOULD YOU LIKE TO PLAY AGAIN? (y/n)");
  game.state.playAgain = flagOf(readYesNo(con) == 'Y');
}

void goodbyeScreen(Game& game) {
  Console& con = game.console;
  con.setBackground(kBlack);
  con.setWindow(1, 1, 80, 25);
  con.setBackground(kBlack);
  con.clearWindow();
  con.clearWindow();
  do {
    drawRandomRectangle(con);
    drawGoodbyeMessage(con);
    con.delayMs(kGoodbyePassMs);
  } while (!con.keyPressed());
}

}  // namespace pf
