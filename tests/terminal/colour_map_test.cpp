// SPDX-License-Identifier: MIT
#include "terminal/colour_map.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

// Checks how a cell's PC colours become terminal colours at each colour depth, first for the depth
// chosen from a colour count and the palette arithmetic, then for terminalColours as a whole. The
// helper below clears both default flags, so the numbers given to it count; the test of default
// colours starts from a fresh Attribute instead and clears one flag at a time. Each depth has
// expected values of its own, and the last test holds ColourTable to terminalColours, so what the
// earlier tests pin reaches the table too.
Attribute colours(int fg, int bg, bool blink = false) {
  Attribute a;
  a.fg = static_cast<uint8_t>(fg);
  a.bg = static_cast<uint8_t>(bg);
  a.blink = blink;
  a.defaultFg = false;
  a.defaultBg = false;
  return a;
}

TEST(ColourMap, DepthFromTheTerminalsColourCount) {
  EXPECT_EQ(depthForColours(0), ColourDepth::none);
  EXPECT_EQ(depthForColours(-1), ColourDepth::none);
  EXPECT_EQ(depthForColours(8), ColourDepth::eight);
  EXPECT_EQ(depthForColours(16), ColourDepth::sixteen);
  // A count between two depths takes the lower one: 88 is short of 256, so only sixteen colours
  // are used.
  EXPECT_EQ(depthForColours(88), ColourDepth::sixteen);
  EXPECT_EQ(depthForColours(256), ColourDepth::full256);
  EXPECT_EQ(depthForColours(1 << 24), ColourDepth::full256);
}

TEST(ColourMap, XtermPaletteEntries) {
  EXPECT_EQ(xterm256Colour(16), (Rgb{0, 0, 0}));
  // Cube entries are 16 + 36r + 6g + b, with levels 0, 95, 135, 175, 215, 255. Here 130 - 16 = 114
  // = 3*36 + 1*6 + 0, giving 175, 95, 0.
  EXPECT_EQ(xterm256Colour(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(xterm256Colour(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(xterm256Colour(232), (Rgb{8, 8, 8}));
  // Greys rise by 10 from 8: 8 + 23*10 = 238.
  EXPECT_EQ(xterm256Colour(255), (Rgb{238, 238, 238}));
}

// The fixed cube and grey entries nearest to each VGA colour: brown stays
// brown and the blue background is VGA blue whatever the user's theme.
TEST(ColourMap, VgaColoursOn256Colours) {
  // No entry is below 16, since terminals let themes change those.
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(nearest256(vgaColour(c)), expected[c]) << "colour " << c;
    TerminalColours t = terminalColours(colours(c, c & 7), ColourDepth::full256);
    EXPECT_EQ(t.fg, expected[c]) << "colour " << c;
    EXPECT_EQ(t.bg, expected[c & 7]) << "colour " << c;
    EXPECT_FALSE(t.bold);
  }
}

TEST(ColourMap, AnsiOrderOn16Colours) {
  // VGA keeps blue in bit 0 and red in bit 2, ANSI the reverse, so those bits swap: 1 becomes 4,
  // 14 becomes 11, and 5 stays.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) {
    TerminalColours t = terminalColours(colours(c, c & 7), ColourDepth::sixteen);
    EXPECT_EQ(t.fg, expected[c]) << "colour " << c;
    EXPECT_EQ(t.bg, expected[c & 7]) << "colour " << c;
    EXPECT_FALSE(t.bold);
  }
}

TEST(ColourMap, BrightHalfIsBoldOn8Colours) {
  // 14 is 8 + 6: the 8 turns into bold and 6 becomes ANSI 3.
  EXPECT_EQ(terminalColours(colours(14, 1), ColourDepth::eight),
            (TerminalColours{3, 4, true, false, false}));
  EXPECT_EQ(terminalColours(colours(6, 6), ColourDepth::eight),
            (TerminalColours{3, 3, false, false, false}));
  EXPECT_EQ(terminalColours(colours(8, 0), ColourDepth::eight),
            (TerminalColours{0, 0, true, false, false}));
  EXPECT_EQ(terminalColours(colours(15, 4, true), ColourDepth::eight),
            (TerminalColours{7, 1, true, false, true}));
}

TEST(ColourMap, DefaultColoursStayTheTerminals) {
  Attribute start;  // a console's colours before any is set
  for (ColourDepth d :
       {ColourDepth::full256, ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none}) {
    EXPECT_EQ(terminalColours(start, d), TerminalColours{}) << int(d);
  }
  Attribute fgOnly = start;
  fgOnly.fg = 14;
  fgOnly.defaultFg = false;
  // -1 leaves that side to the terminal, so setting one colour must not fix the other.
  EXPECT_EQ(terminalColours(fgOnly, ColourDepth::full256), (TerminalColours{227, -1}));
  Attribute bgOnly = start;
  bgOnly.bg = 1;
  bgOnly.defaultBg = false;
  EXPECT_EQ(terminalColours(bgOnly, ColourDepth::eight), (TerminalColours{-1, 4}));
}

TEST(ColourMap, BlinkOnEveryDepth) {
  for (ColourDepth d :
       {ColourDepth::full256, ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none}) {
    EXPECT_TRUE(terminalColours(colours(14, 0, true), d).blink) << int(d);
    EXPECT_FALSE(terminalColours(colours(14, 0, false), d).blink) << int(d);
  }
}

TEST(ColourMap, MonochromeStaysReadable) {
  auto mono = [](int fg, int bg) { return terminalColours(colours(fg, bg), ColourDepth::none); };
  EXPECT_EQ(mono(15, 1), (TerminalColours{-1, -1, true}));        // white on blue: bright
  EXPECT_EQ(mono(7, 0), (TerminalColours{-1, -1, false}));        // grey on black: plain
  EXPECT_EQ(mono(0, 3), (TerminalColours{-1, -1, false, true}));  // black on cyan: reversed
  EXPECT_EQ(mono(1, 7), (TerminalColours{-1, -1, false, true}));  // blue on grey: reversed
  EXPECT_TRUE(mono(4, 4).invisible) << "text in its own background is hidden";
  // 12 is 4 plus the bright bit, so hiding has to compare the whole number, not its low three
  // bits.
  EXPECT_FALSE(mono(12, 4).invisible);
}

// The table a terminal keeps gives what the one-cell mapping gives, for
// every attribute a cell can hold (numbers beyond the palette included).
TEST(ColourMap, TableAgreesWithTheOneCellMapping) {
  for (ColourDepth d :
       {ColourDepth::full256, ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none}) {
    ColourTable table(d);
    for (int fg = 0; fg < 32; ++fg) {
      for (int bg = 0; bg < 16; ++bg) {
        // Bit 0 is blink, bit 1 the default foreground, bit 2 the default background: 5 means
        // blinking on the default background.
        for (int flags = 0; flags < 8; ++flags) {
          Attribute a = colours(fg, bg, flags & 1);
          a.defaultFg = flags & 2;
          a.defaultBg = flags & 4;
          ASSERT_EQ(table.colours(a), terminalColours(a, d))
              << "depth " << int(d) << ", fg " << fg << ", bg " << bg << ", flags " << flags;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pf
