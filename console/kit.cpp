// SPDX-License-Identifier: MIT
#include "console/kit.h"

#include "console/colours.h"
#include "console/keys.h"

namespace pf {

// Draws the shared boxes, bars and hints by making a rectangle the console's current window and
// clearing it, so later text and cursor positions count from the last rectangle filled. Layered
// pictures go from back to front, because each clear covers what lies under it.
void fillWindow(Console& con, int x1, int y1, int x2, int y2, int background) {
  con.setWindow(x1, y1, x2, y2);
  con.setBackground(background);
  con.clearWindow();
}

void resetScreen(Console& con) { fillWindow(con, 1, 1, 80, 25, kBlue); }

void centreBox(Console& con) { fillWindow(con, 30, 8, 50, 17, kCyan); }

void centreFrame(Console& con) {
  fillWindow(con, 30, 7, 53, 20, kShadow);
  fillWindow(con, 28, 6, 52, 19, kBrown);
  fillWindow(con, 29, 7, 51, 18, kCyan);
  centreBox(con);
}

void clearMenuBar(Console& con) { fillWindow(con, 1, 25, 79, 25, kBlue); }

void framedBox(Console& con, int x1, int y1, int x2, int y2, int background) {
  fillWindow(con, x1 + 1, y1 + 1, x2 + 1, y2 + 1, kShadow);
  fillWindow(con, x1, y1, x2, y2, background);
}

void showBanner(Console& con, std::string_view text) {
  fillWindow(con, 22, 3, 61, 4, kShadow);
  con.setTextColour(kMagenta);
  fillWindow(con, 21, 2, 60, 3, kCyan);
  con.writeText(text.substr(0, 255));
  con.setTextColour(kCyan);
}

void waitForEnter(Console& con) {
  while (con.readKey() != key::kEnter) {
  }
}

void quitNow(Console& con) {
  con.setWindow(1, 1, 80, 25);
  con.setBackground(kBlack);
  con.setTextColour(kWhite);
  con.clearWindow();
  con.endProgram(0);
}

// gotoXY counts from the current window and ignores a place outside it, so the full screen must be
// the window here. The 26 characters end in column 79, one short of the wrap that would scroll.
void showContinueHint(Console& con) {
  con.gotoXY(54, 25);
  con.writeText("press ENTER to continue...");
}

void showQuitHint(Console& con) {
  con.setTextColour(kLightGrey);
  con.gotoXY(74, 25);
  con.writeText("! QUIT");
}

}  // namespace pf
