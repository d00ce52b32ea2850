// SPDX-License-Identifier: MIT
// The look of a cell, as both ways of drawing ask it: the character shown
// (Unicode or its ASCII stand-in), the terminal's colour numbers and the
// video attributes, with the terminal's default colours where the program
// set none and the terminal can show them.
#include "terminal/cell_look.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pf {
namespace {

Cell coloured(uint8_t ch, int fg, int bg, bool blink = false) {
  Cell cell;
  cell.ch = ch;
  cell.attr.fg = static_cast<uint8_t>(fg);
  cell.attr.bg = static_cast<uint8_t>(bg);
  cell.attr.blink = blink;
  cell.attr.defaultFg = false;
  cell.attr.defaultBg = false;
  return cell;
}

Cell inDefaultColours(uint8_t ch) {
  Cell cell;
  cell.ch = ch;
  return cell;
}

struct LookCase {
  const char* name;
  Cell cell;
  ColourDepth depth;
  bool unicode;
  bool defaultColours;
  CellLook expected;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

const LookCase kLooks[] = {
    {"YellowOnBlue256", coloured('A', 14, 1), ColourDepth::full256, true, true,
     CellLook{U'A', 227, 19}},
    {"BrightTextIsBoldOnEightColours", coloured('A', 14, 1), ColourDepth::eight, true, true,
     CellLook{U'A', 3, 4, true}},
    {"BlinkKept", coloured('B', 4, 0, true), ColourDepth::sixteen, true, true,
     CellLook{U'B', 1, 0, false, false, true}},
    {"PcGlyphInUnicode", coloured(175, 7, 0), ColourDepth::eight, true, true,
     CellLook{U'\u00BB', 7, 0}},
    {"PcGlyphAsAsciiStandIn", coloured(175, 7, 0), ColourDepth::eight, false, true,
     CellLook{U'>', 7, 0}},
    {"TerminalDefaultColoursKept", inDefaultColours('d'), ColourDepth::full256, true, true,
     CellLook{U'd', -1, -1}},
    {"NoDefaultColoursMeansWhiteOnBlack", inDefaultColours('d'), ColourDepth::full256, true, false,
     CellLook{U'd', 7, 0}},
    {"MonochromeNeedsNoDefaultColours", inDefaultColours('d'), ColourDepth::none, true, false,
     CellLook{U'd', -1, -1}},
    {"MonochromeLightGroundIsReversed", coloured('A', 0, 7), ColourDepth::none, true, true,
     CellLook{U'A', -1, -1, false, true}},
    {"MonochromeTextInItsOwnGroundIsABlank", coloured('A', 1, 1), ColourDepth::none, true, true,
     CellLook{U' ', -1, -1}},
};

class CellLookOf : public ::testing::TestWithParam<LookCase> {};

TEST_P(CellLookOf, TheTerminalShows) {
  const LookCase& c = GetParam();
  CellLook look = cellLook(c.cell, ColourTable(c.depth), c.unicode, c.defaultColours);
  EXPECT_EQ(static_cast<uint32_t>(look.ch), static_cast<uint32_t>(c.expected.ch));
  EXPECT_EQ(look.fg, c.expected.fg);
  EXPECT_EQ(look.bg, c.expected.bg);
  EXPECT_EQ(look.bold, c.expected.bold);
  EXPECT_EQ(look.reverse, c.expected.reverse);
  EXPECT_EQ(look.blink, c.expected.blink);
}

INSTANTIATE_TEST_SUITE_P(Cells, CellLookOf, ::testing::ValuesIn(kLooks),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Only a blank's background shows; reverse video shows its ink too.
TEST(CellLook, ABlankWithoutReverseShowsOnlyItsBackground) {
  EXPECT_TRUE((CellLook{U' ', 3, 4}).inkFree());
  EXPECT_FALSE((CellLook{U' ', 3, 4, false, true}).inkFree());
  EXPECT_FALSE((CellLook{U'x', 3, 4}).inkFree());
}

}  // namespace
}  // namespace pf
