// SPDX-License-Identifier: MIT
#include "terminal/colour_map.h"

#include <array>

namespace pf {

namespace {

// Indexed by VGA colour number: 0 to 7 are the dark colours, 8 to 15 their bright partners. Entry
// 6 has its green halved, which makes it brown instead of dark yellow.
constexpr std::array<Rgb, 16> kVga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// VGA numbers its colours blue-green-red, ANSI red-green-blue.
constexpr std::array<int, 8> kVgaToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The squared distance is enough for comparing, so no root is taken; its largest value, 3 x 255 x
// 255, fits an int.
constexpr int distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Perceived brightness, enough to tell light from dark.
constexpr int luminance(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

constexpr Rgb vgaRgb(int colour) { return kVga[static_cast<size_t>(colour) & 15]; }

// 16 to 231 form a 6 x 6 x 6 cube with red as the slowest digit: 110 gives i = 94, digits 2, 3 and
// 4, so 135, 175, 215. From 232 on come greys from 8 to 238 in steps of 10.
constexpr Rgb xtermRgb(int index) {
  if (index < 16) return vgaRgb(index);
  if (index < 232) {
    int i = index - 16;
    return {kCubeLevels[static_cast<size_t>(i / 36)], kCubeLevels[static_cast<size_t>(i / 6 % 6)],
            kCubeLevels[static_cast<size_t>(i % 6)]};
  }
  int level = 8 + 10 * (index - 232);
  return {level, level, level};
}

// Entries 0 to 15 are left out, since terminals commonly let their users recolour them. On a tie
// the lower index stays. VGA 7 (170, 170, 170) becomes 248, the grey of 168, which is nearer than
// the cube's 175.
constexpr int nearestEntry(Rgb rgb) {
  int best = 16;
  for (int index = 16; index < 256; ++index) {
    if (distance(rgb, xtermRgb(index)) < distance(rgb, xtermRgb(best))) best = index;
  }
  return best;
}

// The entry nearest to each VGA colour, worked out once, by the compiler.
constexpr std::array<int, 16> kVgaIn256 = [] {
  std::array<int, 16> entries{};
  for (int c = 0; c < 16; ++c) entries[static_cast<size_t>(c)] = nearestEntry(vgaRgb(c));
  return entries;
}();

}  // namespace

// A count below 8, including a negative one, means no colour.
ColourDepth depthForColours(int colours) {
  if (colours >= 256) return ColourDepth::full256;
  if (colours >= 16) return ColourDepth::sixteen;
  if (colours >= 8) return ColourDepth::eight;
  return ColourDepth::none;
}

Rgb vgaColour(int colour) { return vgaRgb(colour); }

Rgb xterm256Colour(int index) { return xtermRgb(index); }

int nearest256(Rgb rgb) { return nearestEntry(rgb); }

TerminalColours terminalColours(const Attribute& attr, ColourDepth depth) {
  TerminalColours out;
  out.blink = attr.blink;
  // The background keeps three bits, so it is one of the eight dark colours at each depth.
  int fg = attr.fg & 15, bg = attr.bg & 7;
  switch (depth) {
    case ColourDepth::full256:
      if (!attr.defaultFg) out.fg = kVgaIn256[static_cast<size_t>(fg)];
      if (!attr.defaultBg) out.bg = kVgaIn256[static_cast<size_t>(bg)];
      break;
    case ColourDepth::sixteen:
      // The low three bits are renumbered and the bright bit is kept: light blue, 9, has low bits
      // 1, which map to 4, and becomes 12.
      if (!attr.defaultFg) out.fg = kVgaToAnsi[fg & 7] + (fg & 8);
      if (!attr.defaultBg) out.bg = kVgaToAnsi[bg];
      break;
    case ColourDepth::eight:
      if (!attr.defaultFg) {
        out.fg = kVgaToAnsi[fg & 7];
        // Eight colours have no bright half, so bold stands in for it.
        out.bold = fg >= 8;
      }
      if (!attr.defaultBg) out.bg = kVgaToAnsi[bg];
      break;
    case ColourDepth::none:
      // The terminal draws light on dark: a cell whose background is
      // lighter than its text is shown reversed, and bright text bold.
      if (!attr.defaultFg && !attr.defaultBg && fg == bg) {
        // Text in its background's colour cannot be seen on a PC screen; cellLook draws a blank
        // for it.
        out.invisible = true;
      } else if (!attr.defaultFg && !attr.defaultBg &&
                 luminance(vgaColour(bg)) > luminance(vgaColour(fg))) {
        // Black on light grey, 0 on 7, ends here; such a cell is not made bold as well.
        out.reverse = true;
      } else if (!attr.defaultFg) {
        // Colour 8 is numbered among the bright ones but is only a dark grey, so it is not made
        // bold.
        out.bold = fg >= 8 && fg != 8;
      }
      break;
  }
  return out;
}

ColourTable::ColourTable(ColourDepth depth) : depth_(depth) {}

TerminalColours ColourTable::colours(const Attribute& attr) const {
  return terminalColours(attr, depth_);
}

}  // namespace pf
