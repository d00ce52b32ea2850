// SPDX-License-Identifier: MIT
// The description of the terminal that TERM names, read once for the whole
// program: what the field can be drawn with, and whether the terminfo
// writer can draw it or curses must.
#pragma once

#include "terminal/colour_map.h"

namespace pf {

struct TerminalDescription {
  ColourDepth depth = ColourDepth::none;
  // The terminal can go back to its own default colours (op or oc), so a
  // cell in default colours is drawn in them.
  bool defaultColours = false;
  // The terminfo writer can draw with it; otherwise curses draws.
  bool writerSuits = false;
};

// Loads the description, which stays loaded for the sequences drawn with
// it. Reads it and sends nothing to the terminal. Throws std::runtime_error
// saying why the field cannot be shown: a type without a description, or
// one that cannot place the cursor (it would show a row or two and then
// nothing while the game went on unseen).
TerminalDescription loadTerminalDescription();
// Lets the loaded description go, for curses to load its own.
void unloadTerminalDescription();

}  // namespace pf
