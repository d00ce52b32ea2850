// SPDX-License-Identifier: MIT
// Bytes to the terminal over whole scripted games, frame by frame, beside
// what ncurses sends to draw the same screens on the same terminal type:
// each kind of screen's ratio, each game's, the worst frame by name, and
// the verdict (no frame above 1.0x ncurses, no kind above 0.9x).
#pragma once

namespace pf::bench {

// Both paces on xterm-256color, screen and linux, the six games played at
// once (each is mostly pauses).
void wholeGamesBesideCurses();

}  // namespace pf::bench
