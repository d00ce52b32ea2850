// SPDX-License-Identifier: MIT
// The PC character set (code page 437): the Unicode character drawn for each
// of the 256 codes, the way back for typed characters, and plain ASCII
// stand-ins for terminals that cannot show Unicode.
#pragma once

#include <cstdint>
#include <optional>

namespace pf {

// The Unicode character of a PC code. Codes 1-31 and 127 are the PC's
// pictographs (smileys, card suits, arrows, ...), never control characters;
// code 0 is a blank.
char32_t pcToUnicode(uint8_t code);

// The PC code of a typed character: ASCII 32-126 as itself, the accented
// letters, symbols and box drawing of codes 128-255 by their Unicode
// character. Characters the set does not hold give nothing.
std::optional<uint8_t> unicodeToPc(char32_t ch);

// A printable ASCII character (32-126) that stands for a PC code on a
// terminal without Unicode: letters without their accents, lines as - | +,
// shades as # and the like.
char pcToAscii(uint8_t code);

}  // namespace pf
