#include "console/kit.h"

#include "console/colours.h"
#include "console/keys.h"

namespace pf {

void resetScreen(Console& con) {
  con.setWindow(1, 1, 80, 25);
  con.setBackground(kBlue);
  con.clearWindow();
}

void centreBox(Console& con) {
  con.setWindow(30, 8, 50, 17);
  con.setBackground(kCyan);
  con.clearWindow();
}

void centreFrame(Console& con) {
  con.setWindow(30, 7, 53, 20);
  con.setBackground(kShadow);
  con.clearWindow();
  con.setWindow(28, 6, 52, 19);
  con.setBackground(kBrown);
  con.clearWindow();
  con.setWindow(29, 7, 51, 18);
  con.setBackground(kCyan);
  con.clearWindow();
  con.setWindow(30, 8, 50, 17);
  con.setBackground(kCyan);
  con.clearWindow();
}

void clearMenuBar(Console& con) {
  con.setWindow(1, 25, 79, 25);
  con.setBackground(kBlue);
  con.clearWindow();
}

void framedBox(Console& con, int x1, int y1, int x2, int y2, int background) {
  con.setWindow(x1 + 1, y1 + 1, x2 + 1, y2 + 1);
  con.setBackground(kShadow);
  con.clearWindow();
  con.setWindow(x1, y1, x2, y2);
  con.setBackground(background);
  con.clearWindow();
}

void showBanner(Console& con, std::string_view text) {
  con.setWindow(22, 3, 61, 4);
  con.setBackground(kShadow);
  con.clearWindow();
  con.setWindow(21, 2, 60, 3);
  con.setBackground(kCyan);
  con.setTextColour(kMagenta);
  con.clearWindow();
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
