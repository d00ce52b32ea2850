// SPDX-License-Identifier: MIT
#include "screen_png.h"

#include <png.h>

#include "terminal/colour_map.h"
#include "terminal/pc_charset.h"

namespace pf::png {

// Turns a text screen of 80x25 cells into a 640x400 RGB picture and stores it through libpng.
// loadDefaultFont gathers the glyphs, renderScreen paints each cell with them into the image's
// byte array, and writePng passes that array on unchanged. A pixel is three bytes, red first, in
// rows from the top; pixel reads with the same index formula that renderScreen writes with, so the
// two must change together.
uint32_t Image::pixel(int x, int y) const {
  size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return static_cast<uint32_t>(rgb[at]) << 16 | rgb[at + 1] << 8 | rgb[at + 2];
}

Image renderScreen(const Screen& screen, const CellFont& font) {
  Image image;
  image.width = Screen::kWidth * CellFont::kWidth;
  image.height = Screen::kHeight * CellFont::kHeight;
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  const Glyph* unknown = font.find(U'?');
  for (int cy = 1; cy <= Screen::kHeight; ++cy) {
    for (int cx = 1; cx <= Screen::kWidth; ++cx) {
      const Cell& cell = screen.cell(cx, cy);
      Rgb fg = vgaColour(cell.attr.defaultFg ? 7 : cell.attr.fg);
      Rgb bg = vgaColour(cell.attr.defaultBg ? 0 : cell.attr.bg & 7);
      const Glyph* glyph = font.find(pcToUnicode(cell.ch));
      // If the font has no question mark either, the glyph stays null and the cell is drawn as
      // plain background.
      if (glyph == nullptr) glyph = unknown;
      for (int row = 0; row < CellFont::kHeight; ++row) {
        for (int col = 0; col < CellFont::kWidth; ++col) {
          bool on = glyph != nullptr && ((*glyph)[row] >> (7 - col) & 1);
          const Rgb& c = on ? fg : bg;
          int x = (cx - 1) * CellFont::kWidth + col, y = (cy - 1) * CellFont::kHeight + row;
          size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
          image.rgb[at] = static_cast<uint8_t>(c.r);
          image.rgb[at + 1] = static_cast<uint8_t>(c.g);
          image.rgb[at + 2] = static_cast<uint8_t>(c.b);
        }
      }
    }
  }
  return image;
}

bool writePng(const Image& image, const std::string& path) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  out.format = PNG_FORMAT_RGB;
  // The zeros ask for no conversion to 8 bits and for rows packed without gaps, which is how
  // renderScreen lays them out.
  bool ok = png_image_write_to_file(&out, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&out);
  return ok;
}

CellFont loadDefaultFont() {
  CellFont font;
  // The order matters, because the first font to supply a character keeps it. Results are ignored,
  // so a missing file just adds nothing and the font may come back empty.
  font.loadPsf("/usr/share/consolefonts/FullGreek-VGA16.psf.gz");
  font.loadPsf("/usr/share/consolefonts/Uni2-VGA16.psf.gz");
  font.loadHex("/usr/share/unifont/unifont.hex");
  return font;
}

}  // namespace pf::png
