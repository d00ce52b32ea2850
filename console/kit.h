// SPDX-License-Identifier: MIT
// The small drawing routines the game's screens share. Each leaves the
// console's window, colours and cursor as its callers rely on.
#pragma once

#include <string_view>

#include "console/console.h"

namespace pf {

// The window (x1,y1)-(x2,y2) made current and cleared in background; the
// text colour unchanged.
void fillWindow(Console& con, int x1, int y1, int x2, int y2, int background);
// Whole screen, blue background, cleared; text colour unchanged.
void resetScreen(Console& con);
// The 21x10 centre window (30,8)-(50,17), cyan, cleared, left current.
void centreBox(Console& con);
// The brown frame round the centre box over its shadow, which starts two
// columns right of the frame; the cleared cyan centre box is left current.
void centreFrame(Console& con);
// Bottom row, columns 1-79, cleared in blue; column 80 is left as it was.
void clearMenuBar(Console& con);
// The cyan banner strip (21,2)-(60,3) with its shadow; the text in magenta
// from its top-left cell; leaves cyan text colour and the banner current.
void showBanner(Console& con, std::string_view text);
// Reads keys until Enter; every other key is dropped.
void waitForEnter(Console& con);
// Black screen and exit status 0, at once.
[[noreturn]] void quitNow(Console& con);
// "press ENTER to continue..." at (54,25) in the current colours.
void showContinueHint(Console& con);
// "! QUIT" in light grey at (74,25).
void showQuitHint(Console& con);
// A framed box: its rectangle moved one column right and one row down
// cleared in black as the shadow, then the box cleared in its background on
// top. The box is left current.
void framedBox(Console& con, int x1, int y1, int x2, int y2, int background);

}  // namespace pf
