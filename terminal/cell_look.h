// SPDX-License-Identifier: MIT
// What a player sees of one cell on one terminal: the character drawn and
// the pen it is drawn with. Both ways of drawing (the terminfo writer and
// the curses fallback) ask this one function, so a cell looks the same
// whichever draws it.
#pragma once

#include "console/screen.h"
#include "terminal/colour_map.h"

namespace pf {

struct CellLook {
  char32_t ch = U' ';    // Unicode, or the ASCII stand-in on a terminal without UTF-8
  int fg = -1, bg = -1;  // terminal colour numbers; -1 is the terminal's default colour
  bool bold = false, reverse = false, blink = false;
  // A blank without reverse video shows only its background.
  bool inkFree() const { return ch == U' ' && !reverse; }
  bool operator==(const CellLook&) const = default;
};

// How the terminal that the colour table is for shows the cell. unicode:
// the terminal takes UTF-8; defaultColours: it can show its own default
// colours, otherwise a default colour is drawn as white text on black.
CellLook cellLook(const Cell& cell, const ColourTable& colours, bool unicode, bool defaultColours);

}  // namespace pf
