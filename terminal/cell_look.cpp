// SPDX-License-Identifier: MIT
#include "terminal/cell_look.h"

#include "terminal/pc_charset.h"

namespace pf {

namespace {
// The ANSI numbers of white and black, for a terminal that cannot show its
// own default colours.
constexpr int kAnsiWhite = 7, kAnsiBlack = 0;
}  // namespace

CellLook cellLook(const Cell& cell, const ColourTable& colours, bool unicode, bool defaultColours) {
  TerminalColours c = colours.colours(cell.attr);
  uint8_t code = c.invisible ? ' ' : cell.ch;
  CellLook look;
  look.ch = unicode ? pcToUnicode(code) : static_cast<char32_t>(pcToAscii(code));
  look.fg = c.fg;
  look.bg = c.bg;
  if (colours.depth() != ColourDepth::none && !defaultColours) {
    if (look.fg < 0) look.fg = kAnsiWhite;
    if (look.bg < 0) look.bg = kAnsiBlack;
  }
  look.bold = c.bold;
  look.reverse = c.reverse;
  look.blink = c.blink;
  return look;
}

}  // namespace pf
