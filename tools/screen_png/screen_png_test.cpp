// SPDX-License-Identifier: MIT
#include "screen_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace pf::png {
namespace {

namespace fs = std::filesystem;

// Tests the path from font files and a text screen to a PNG on disk. Small hand-made glyphs and
// font files with known bytes let single pixels and rows be checked, and written pictures are read
// back through libpng. Files go into a TempDir that removes itself. The last test runs the picture
// tool as a separate process and compares its output, pixel by pixel, with the pictures the README
// shows.
constexpr uint32_t kYellow = 0xFFFF55, kBlue = 0x0000AA, kBlack = 0x000000, kGrey = 0xAAAAAA;

// Rows 0 to 7 are solid and 8 to 15 empty, so a cell changes colour exactly at its middle.
Glyph upperHalf() {
  Glyph g{};
  for (int row = 0; row < 8; ++row) g[row] = 0xFF;
  return g;
}

Glyph leftColumn() {
  Glyph g{};
  // 0x80 is the leftmost pixel, so a mirrored bit order would show.
  for (auto& row : g) row = 0x80;
  return g;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "pf-png-XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why it gets the string's own writable buffer.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ScreenPng, CellsInTheirVgaColours) {
  CellFont font;
  font.add(U'\u2580', upperHalf());
  font.add(U'?', leftColumn());
  // Without a blank glyph, spaces would fall back to the question mark's and show its left column.
  font.add(U' ', Glyph{});
  Screen screen;
  screen.setTextColour(14);
  screen.setBackground(1);
  // The upper half block, yellow on blue, in the last cell (set directly:
  // writing there would scroll the screen).
  screen.cell(80, 25) = Cell{223, screen.attribute()};
  screen.gotoXY(1, 1);
  // Adding 128 makes the text blink, and the colour itself stays 7, the grey expected below.
  screen.setTextColour(7 + 128);
  screen.setBackground(0);
  screen.writeChar('x');  // no glyph for it: the question mark's

  Image image = renderScreen(screen, font);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  // The top left pixel of cell (80, 25): 632 across and 384 down, as cells count from 1 and pixels
  // from 0.
  int x0 = 79 * 8, y0 = 24 * 16;
  EXPECT_EQ(image.pixel(x0, y0), kYellow);
  EXPECT_EQ(image.pixel(x0 + 7, y0 + 7), kYellow);
  EXPECT_EQ(image.pixel(x0, y0 + 8), kBlue);
  EXPECT_EQ(image.pixel(x0 + 7, y0 + 15), kBlue);
  // The unknown character in blinking grey: drawn, in its visible phase.
  EXPECT_EQ(image.pixel(0, 5), kGrey);
  EXPECT_EQ(image.pixel(1, 5), kBlack);
  // A cell in the terminal's default colours: a blank on black.
  EXPECT_EQ(image.pixel(8 * 10, 16 * 10), kBlack);
}

// PSF1 file bytes: 256 glyphs of 16 bytes with a Unicode table; glyph 65 is
// 'A' and also U+0391, glyph 1 is U+263A.
std::string psf1() {
  // The third byte sets the flag for a Unicode table and leaves the one for 512 glyphs clear; the
  // fourth is the glyph height.
  std::string d = {0x36, 0x04, 0x02, 16};
  std::string glyphs(256 * 16, '\0');
  // Each row holds its own number, so a glyph read from a shifted offset would not end in 15.
  for (int row = 0; row < 16; ++row) glyphs[65 * 16 + row] = static_cast<char>(row);
  glyphs[1 * 16] = static_cast<char>(0x7E);
  d += glyphs;
  auto u16 = [&](unsigned v) {
    d += static_cast<char>(v & 0xFF);
    d += static_cast<char>(v >> 8);
  };
  for (int i = 0; i < 256; ++i) {
    if (i == 65) {
      u16('A');
      u16(0x391);
    } else if (i == 1) {
      u16(0x263A);
    }
    // Every glyph needs its end mark, even one without characters, or the later characters would
    // go to the wrong glyphs.
    u16(0xFFFF);
  }
  return d;
}

TEST(ScreenPng, ReadsConsoleFontsGzippedOrPlain) {
  TempDir dir;
  std::string bytes = psf1();
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(dir / "plain.psf", std::ios::binary) << bytes;
  gzFile gz = gzopen((dir / "packed.psf.gz").c_str(), "wb");
  gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(gz);
  for (const char* name : {"plain.psf", "packed.psf.gz"}) {
    CellFont font;
    ASSERT_TRUE(font.loadPsf((dir / name).string())) << name;
    ASSERT_NE(font.find(U'A'), nullptr) << name;
    EXPECT_EQ((*font.find(U'A'))[15], 15);
    ASSERT_NE(font.find(0x391), nullptr) << "a second character of the same glyph";
    EXPECT_EQ(*font.find(0x391), *font.find(U'A'));
    ASSERT_NE(font.find(0x263A), nullptr);
    EXPECT_EQ((*font.find(0x263A))[0], 0x7E);
    EXPECT_EQ(font.find(U'B'), nullptr) << "glyphs without a character are not found";
  }
  std::ofstream(dir / "bad.psf") << "not a font";
  CellFont font;
  EXPECT_FALSE(font.loadPsf((dir / "bad.psf").string()));
  EXPECT_FALSE(font.loadPsf((dir / "missing.psf").string()));
}

TEST(ScreenPng, ReadsUnifontHexAndTheFirstFontWins) {
  TempDir dir;
  std::ofstream(dir / "font.hex")
      << "0041:000102030405060708090A0B0C0D0E0F\n"
         "4E00:0000000000000000000000000000000000000000000000000000000000000000\n"
         "0042:FF00FF00FF00FF00FF00FF00FF00FF00\n";
  CellFont font;
  // Known before the file is loaded, so its glyph must survive the other one for 0041.
  font.add(U'A', upperHalf());
  ASSERT_TRUE(font.loadHex((dir / "font.hex").string()));
  EXPECT_EQ(*font.find(U'A'), upperHalf()) << "a character already known keeps its glyph";
  ASSERT_NE(font.find(U'B'), nullptr);
  EXPECT_EQ((*font.find(U'B'))[0], 0xFF);
  EXPECT_EQ((*font.find(U'B'))[1], 0x00);
  EXPECT_EQ(font.find(0x4E00), nullptr) << "16-pixel-wide glyphs are left out";
}

TEST(ScreenPng, WritesAPngThatReadsBack) {
  TempDir dir;
  CellFont font;
  font.add(U'\u2580', upperHalf());
  Screen screen;
  screen.setTextColour(14);
  screen.setBackground(1);
  // Fills the screen with the blue background. The font has neither a blank nor a question mark,
  // so these cells are drawn as background alone.
  screen.clearWindow();
  screen.writeChar(223);
  Image image = renderScreen(screen, font);
  std::string path = (dir / "screen.png").string();
  ASSERT_TRUE(writePng(image, path));

  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str()));
  in.format = PNG_FORMAT_RGB;
  // The size depends on the format, so the format has to be set first.
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(in));
  ASSERT_TRUE(png_image_finish_read(&in, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(in.width, 640u);
  EXPECT_EQ(in.height, 400u);
  EXPECT_EQ(back, image.rgb);
  EXPECT_FALSE(writePng(image, (dir / "no-such-folder" / "x.png").string()));
}

// The pixels of a PNG file as RGB, or nothing when it cannot be read.
std::vector<uint8_t> readRgb(const fs::path& file) {
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, file.c_str())) return {};
  in.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

// The README's pictures come out of a whole scripted game.
TEST(ReadmePictures, ScriptedGameGivesEveryPicture) {
  TempDir dir;
  std::string command = std::string(README_PICTURES_BIN) + " " + dir.path().string() + " " +
                        PENTAFLASH_DATA_DIR + " 2>&1";
  // The command joins stderr to stdout, so the tool's own messages appear when a check fails.
  FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
  // Waits for the tool to end and returns a wait status, which has to be unpacked before the exit
  // code can be compared.
  int status = ::pclose(run);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  for (const char* name : {"title", "round", "claim", "bonus", "top-ten"}) {
    fs::path picture = dir / (std::string(name) + ".png");
    ASSERT_TRUE(fs::exists(picture)) << name << "\n" << output;
    std::vector<uint8_t> made = readRgb(picture);
    // Also rules out an unreadable picture, which readRgb returns as empty and which would
    // otherwise equal an unreadable README picture.
    ASSERT_EQ(made.size(), 640u * 400u * 3u) << name;
    // The README shows these very pictures: when the game's screens change,
    // regenerate them with readme_pictures docs/pictures.
    fs::path shown = fs::path(README_PICTURES_DIR) / (std::string(name) + ".png");
    // Compares decoded pixels rather than file bytes, so a different PNG compression does not
    // matter.
    EXPECT_TRUE(made == readRgb(shown))
        << shown << " is not what the game now shows; regenerate the README pictures";
  }
}

}  // namespace
}  // namespace pf::png
