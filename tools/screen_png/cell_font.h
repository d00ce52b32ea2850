// SPDX-License-Identifier: MIT
// An 8x16 bitmap font looked up by Unicode character, read from Linux
// console fonts (PSF1/PSF2 with a Unicode table, gzipped or not) and GNU
// Unifont's .hex files. Several files may be loaded: the first that has a
// character wins, so a VGA console font can be completed from Unifont.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace pf::png {

// 16 rows of 8 pixels, the leftmost pixel in the high bit.
using Glyph = std::array<uint8_t, 16>;

class CellFont {
 public:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;

  // False when the file cannot be read or is not a font of 8x16 glyphs.
  bool loadPsf(const std::string& path);
  bool loadHex(const std::string& path);
  // Adds one glyph unless the character already has one.
  void add(char32_t ch, const Glyph& glyph) { glyphs_.emplace(ch, glyph); }

  const Glyph* find(char32_t ch) const;
  size_t size() const { return glyphs_.size(); }

 private:
  std::map<char32_t, Glyph> glyphs_;
};

}  // namespace pf::png
