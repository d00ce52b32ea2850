// SPDX-License-Identifier: MIT
#include "cell_font.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace pf::png {

namespace {

// The whole file, through zlib so that gzipped and plain files both read.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t buffer[65536];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  gzclose(file);
  // gzread gives 0 at the end of the data and a negative number on an error, so a read that broke
  // off is refused even if some bytes arrived. An empty file is refused too.
  return n == 0 && !out.empty();
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  // The top byte is widened to unsigned first, as shifting it as an int could reach the sign bit.
  // The caller makes sure that four bytes exist at this offset.
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// One UTF-8 character at d[pos], advancing pos.
char32_t utf8At(const std::vector<uint8_t>& d, size_t& pos) {
  uint8_t b = d[pos++];
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  // The mask keeps the payload bits of the lead byte: five, four or three. For CE 91 that is 0x0E,
  // and 0x0E << 6 | 0x11 gives U+0391.
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 0; i < extra && pos < d.size(); ++i) c = c << 6 | (d[pos++] & 0x3F);
  return c;
}

}  // namespace

bool CellFont::loadPsf(const std::string& path) {
  std::vector<uint8_t> d;
  if (!readFile(path, d) || d.size() < 4) return false;
  size_t glyphsAt, tableAt, count, bytesPerGlyph;
  bool psf2;
  if (d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    psf2 = false;
    count = (d[2] & 1) ? 512 : 256;
    bytesPerGlyph = d[3];
    if (!(d[2] & 2) || bytesPerGlyph != kHeight) return false;  // no Unicode table / not 8x16
    glyphsAt = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864ab572) {  // PSF2
    psf2 = true;
    glyphsAt = le32(d, 8);
    bool table = le32(d, 12) & 1;
    count = le32(d, 16);
    bytesPerGlyph = le32(d, 20);
    if (!table || le32(d, 24) != kHeight || le32(d, 28) != kWidth) return false;
  } else {
    return false;
  }
  tableAt = glyphsAt + count * bytesPerGlyph;
  if (tableAt > d.size()) return false;
  size_t pos = tableAt;
  // index moves on only at an end mark, so all characters listed before the mark share one glyph.
  for (size_t index = 0; index < count && pos < d.size();) {
    char32_t ch;
    if (psf2) {
      if (d[pos] == 0xFF) {
        ++index;
        ++pos;
        continue;
      }
      if (d[pos] == 0xFE) {  // a sequence of combining characters follows: skip it
        while (pos < d.size() && d[pos] != 0xFF) ++pos;
        continue;
      }
      ch = utf8At(d, pos);
    } else {
      if (pos + 1 >= d.size()) break;
      ch = d[pos] | d[pos + 1] << 8;
      pos += 2;
      if (ch == 0xFFFF) {
        ++index;
        continue;
      }
      if (ch == 0xFFFE) {
        while (pos + 1 < d.size() && (d[pos] | d[pos + 1] << 8) != 0xFFFF) pos += 2;
        continue;
      }
    }
    Glyph glyph;
    std::memcpy(glyph.data(), &d[glyphsAt + index * bytesPerGlyph], kHeight);
    add(ch, glyph);
  }
  return true;
}

bool CellFont::loadHex(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  size_t before = glyphs_.size();
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    // 32 hex digits are 16 rows of two; glyphs 16 pixels wide have 64 and are skipped.
    if (colon == std::string::npos || line.size() - colon - 1 != 32) continue;  // only 8x16
    char32_t ch = static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    Glyph glyph;
    for (int row = 0; row < kHeight; ++row) {
      glyph[row] =
          static_cast<uint8_t>(std::stoul(line.substr(colon + 1 + 2 * row, 2), nullptr, 16));
    }
    add(ch, glyph);
  }
  // Also false when every character in the file already had a glyph, since add keeps the earlier
  // one.
  return glyphs_.size() > before;
}

const Glyph* CellFont::find(char32_t ch) const {
  auto it = glyphs_.find(ch);
  return it == glyphs_.end() ? nullptr : &it->second;
}

}  // namespace pf::png
