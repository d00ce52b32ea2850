// SPDX-License-Identifier: MIT
// The game's own screens in the terminals players use: the colours
// the terminal receives, the glyphs, and the restore when it is interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "pty_terminal.h"
#include "support/case_name.h"
#include "terminal/colour_map.h"
#include "terminal/pc_charset.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

struct TerminalKind {
  const char* term;
  const char* locale;
  ColourDepth depth;
};

void PrintTo(const TerminalKind& c, std::ostream* os) { *os << c.term << " " << c.locale; }

class GameScreens : public ::testing::TestWithParam<TerminalKind> {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pf-e2e-game-XXXXXX").string();
    folder_ = ::mkdtemp(tmpl.data());
    for (const auto& entry : fs::directory_iterator(PENTAFLASH_DATA_DIR)) {
      fs::copy(entry.path(), fs::path(folder_) / entry.path().filename());
    }
    PtyOptions options;
    options.program = PENTAFLASH_QUICK_BIN;
    options.folder = folder_;
    options.term = GetParam().term;
    options.locale = GetParam().locale;
    term_ = std::make_unique<PtyTerminal>(options);
  }
  void TearDown() override {
    term_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  bool utf8() const { return std::string(GetParam().locale).find("UTF") != std::string::npos; }

  // The terminal's numbers for VGA colour c as text and as background.
  int fgIndex(int c) const {
    Attribute a;
    a.fg = static_cast<uint8_t>(c);
    a.defaultFg = a.defaultBg = false;
    return terminalColours(a, GetParam().depth).fg;
  }
  bool fgBold(int c) const {
    Attribute a;
    a.fg = static_cast<uint8_t>(c);
    a.defaultFg = a.defaultBg = false;
    return terminalColours(a, GetParam().depth).bold;
  }
  int bgIndex(int c) const {
    Attribute a;
    a.bg = static_cast<uint8_t>(c);
    a.defaultFg = a.defaultBg = false;
    return terminalColours(a, GetParam().depth).bg;
  }

  // Finds text on the screen; its first cell, 1-based.
  bool find(std::string_view text, int& x, int& y) const {
    for (y = 1; y <= term_->rows(); ++y) {
      std::string row = term_->row(y);
      size_t at = row.find(text);
      if (at == std::string::npos) continue;
      // Columns count characters, not UTF-8 bytes.
      x = 1;
      for (size_t i = 0; i < at; ++i) {
        if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++x;
      }
      return true;
    }
    return false;
  }

  // Every cell of text is on bg, and every character of it in colour fg (a
  // blank shows no foreground, so the terminal may draw it with any).
  void expectColours(std::string_view text, int fg, int bg) const {
    int x, y;
    ASSERT_TRUE(find(text, x, y)) << text << "\n" << term_->screenText();
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      TermCell c = term_->cell(x + i, y);
      EXPECT_EQ(c.bg, bgIndex(bg)) << text << " at column " << x + i;
      if (text[i] == ' ') continue;
      EXPECT_EQ(c.fg, fgIndex(fg)) << text << " at column " << x + i;
      EXPECT_EQ(c.bold, fgBold(fg)) << text << " at column " << x + i;
    }
  }

  // Every cell of the field shows a glyph of the PC set (or its stand-in)
  // in colours the colour map gives.
  void expectOnlyPcGlyphsAndMappedColours() const {
    std::set<int> fgs{-1}, bgs{-1};
    for (int c = 0; c < 16; ++c) fgs.insert(fgIndex(c));
    for (int c = 0; c < 8; ++c) bgs.insert(bgIndex(c));
    std::set<char32_t> glyphs;
    for (int code = 0; code < 256; ++code) {
      glyphs.insert(utf8() ? pcToUnicode(static_cast<uint8_t>(code))
                           : static_cast<char32_t>(pcToAscii(static_cast<uint8_t>(code))));
    }
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        TermCell c = term_->cell(x, y);
        EXPECT_TRUE(fgs.count(c.fg)) << "fg " << c.fg << " at " << x << "," << y;
        EXPECT_TRUE(bgs.count(c.bg)) << "bg " << c.bg << " at " << x << "," << y;
        EXPECT_TRUE(glyphs.count(c.ch))
            << "U+" << std::hex << uint32_t(c.ch) << " at " << x << "," << y;
      }
    }
  }

  std::string folder_;
  std::unique_ptr<PtyTerminal> term_;
};

constexpr int kCyan = 3, kMagenta = 5, kWhite = 15;

TEST_P(GameScreens, TitleNamesAndRoundThenCtrlC) {
  PtyTerminal& t = *term_;
  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS (Y/N)?")) << t.screenText();
  expectColours(" WOULD YOU LIKE INSTRUCTIONS (Y/N)? ", kCyan, kMagenta);
  expectOnlyPcGlyphsAndMappedColours();

  t.send("N");
  // The prompt wraps in the 21-column name window.
  ASSERT_TRUE(t.waitForText("TEAM 1>")) << t.screenText();
  expectColours("PLEASE ENTER NAME FOR", kMagenta, kCyan);
  t.send("ALPHA\r");
  ASSERT_TRUE(t.waitForText("TEAM 2>")) << t.screenText();
  t.send("BETA\r");
  ASSERT_TRUE(t.waitForText("ARE YOU SURE? (Y/N)>")) << t.screenText();
  // The summary's rules of upper half blocks.
  std::string rule;
  for (int i = 0; i < 21; ++i) rule += utf8() ? "\u2580" : "\"";
  int x, y;
  ASSERT_TRUE(find(rule, x, y)) << t.screenText();
  EXPECT_EQ(t.cell(x, y).fg, fgIndex(kWhite));
  EXPECT_EQ(t.cell(x, y).bg, bgIndex(kCyan));
  EXPECT_NE(t.screenText().find("TEAM 1:ALPHA"), std::string::npos) << t.screenText();
  expectOnlyPcGlyphsAndMappedColours();

  // The round screen, with letters being dealt.
  t.send("Y");
  ASSERT_TRUE(t.waitForText("press ENTER to begin ROUND 1")) << t.screenText();
  t.send("\r");
  ASSERT_TRUE(t.waitForText("PUSH YOUR BUTTON IF YOU FIND A PENTO:")) << t.screenText();
  ASSERT_TRUE(t.waitForText("Remaining letters:")) << t.screenText();
  EXPECT_TRUE(find("ALPHA", x, y) && find("BETA", x, y)) << t.screenText();
  expectOnlyPcGlyphsAndMappedColours();

  t.send("\x03");
  auto status = t.waitExit(3000);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT)
      << describeStatus(status);
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, GameScreens,
    ::testing::Values(TerminalKind{"xterm-256color", "C.UTF-8", ColourDepth::full256},
                      TerminalKind{"xterm", "C.UTF-8", ColourDepth::eight},
                      TerminalKind{"linux", "C.UTF-8", ColourDepth::eight},
                      TerminalKind{"xterm-256color", "C", ColourDepth::full256}),
    test::PrintedName());

}  // namespace
}  // namespace pf::e2e
