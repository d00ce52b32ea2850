// SPDX-License-Identifier: MIT
// Renders a Screen as the VGA text mode showed it (8x16 cells, the VGA
// palette, blinking cells in their visible phase) and writes it as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cell_font.h"
#include "console/screen.h"

namespace pf::png {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, row by row

  // The pixel at (x, y) as 0xRRGGBB.
  uint32_t pixel(int x, int y) const;
};

// Cells in the terminal's default colours are drawn light grey on black.
Image renderScreen(const Screen& screen, const CellFont& font);

// False when the file cannot be written.
bool writePng(const Image& image, const std::string& path);

// The font files of the Debian packages console-setup-linux and unifont,
// in the order to look for a character; those that exist are loaded.
CellFont loadDefaultFont();

}  // namespace pf::png
