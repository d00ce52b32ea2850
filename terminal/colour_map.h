// SPDX-License-Identifier: MIT
// How the VGA text colours are drawn on terminals with 256, 16, 8 or no
// colours. Pure: the terminal platform asks, the tests check.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"

namespace pf {

enum class ColourDepth { none, eight, sixteen, full256 };

// The depth to draw with on a terminal that reports this many colours.
ColourDepth depthForColours(int colours);

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The VGA palette entry of colour 0-15 (6 is brown, not dark yellow).
Rgb vgaColour(int colour);
// The RGB value of entry 16-255 of the xterm 256-colour palette (the 6x6x6
// cube and the grey ramp); entries below 16 belong to the user's theme.
Rgb xterm256Colour(int index);
// The entry 16-255 nearest to rgb. Entries 0-15 are never chosen, since a
// theme may recolour them.
int nearest256(Rgb rgb);

// What the terminal is asked to draw for one cell's attribute: colour
// numbers of the terminal (-1: its default colour) and the video
// attributes.
struct TerminalColours {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  // Text in its own background colour, which no colour can show on a
  // monochrome terminal: drawn as a blank.
  bool invisible = false;
  bool operator==(const TerminalColours&) const = default;
};

TerminalColours terminalColours(const Attribute& attr, ColourDepth depth);

// terminalColours for one terminal: what the terminal platform asks for
// every cell it draws. The palette entry nearest to each of the sixteen VGA
// colours is worked out when the program is compiled, so neither making a
// table nor asking it searches the palette.
class ColourTable {
 public:
  explicit ColourTable(ColourDepth depth = ColourDepth::none);
  TerminalColours colours(const Attribute& attr) const;
  ColourDepth depth() const { return depth_; }

 private:
  ColourDepth depth_;
};

}  // namespace pf
