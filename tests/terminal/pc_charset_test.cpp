// SPDX-License-Identifier: MIT
#include "terminal/pc_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

namespace pf {
namespace {

// The C library's own table of the PC character set, for codes 128-255.
char32_t libraryUnicode(uint8_t code) {
  // Naming the byte order keeps a byte order mark out of the output, so its first four bytes are
  // the character. The copy into value reads them in the host's order, which must be little-endian
  // too.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  // iconv_open reports failure as -1, not null. The 0 returned here tells the caller there is no
  // converter.
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  // iconv moves the pointers it is given, so it gets copies and out still marks the start.
  char* inp = in;
  char* outp = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return 0;
  uint32_t value = 0;
  std::memcpy(&value, out, 4);
  return value;
}

TEST(PcCharset, UpperHalfMatchesTheLibraryTable) {
  // Code 0x80 is a letter, never 0, so 0 means no converter.
  if (libraryUnicode(0x80) == 0) GTEST_SKIP() << "no IBM437 converter in the C library";
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(static_cast<uint32_t>(pcToUnicode(static_cast<uint8_t>(code))),
              static_cast<uint32_t>(libraryUnicode(static_cast<uint8_t>(code))))
        << "code " << code;
  }
}

TEST(PcCharset, CodesTheGameDrawsAndThePictographs) {
  // Codes below 128 are pinned here, as the library comparison starts at 128.
  struct {
    uint8_t code;
    char32_t unicode;
  } cases[] = {{175, 0x00BB}, {223, 0x2580}, {219, 0x2588}, {201, 0x2554}, {196, 0x2500},
               {1, 0x263A},   {3, 0x2665},   {16, 0x25BA},  {24, 0x2191},  {31, 0x25BC},
               {127, 0x2302}, {'A', U'A'},   {' ', U' '},   {0, U' '}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(pcToUnicode(c.code)), static_cast<uint32_t>(c.unicode))
        << "code " << int(c.code);
  }
}

// Whatever a data file holds, the terminal is only ever sent characters.
TEST(PcCharset, NoCodeBecomesAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    char32_t u = pcToUnicode(static_cast<uint8_t>(code));
    // Refuses the control ranges 0-31 and 127-159; 160, the no-break space, may pass.
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "code " << code;
    char a = pcToAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "code " << code;
  }
}

TEST(PcCharset, TypedCharactersMapBack) {
  for (int code = 128; code < 256; ++code) {
    // The round trip needs every upper code to have a character of its own.
    auto back = unicodeToPc(pcToUnicode(static_cast<uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << "code " << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(unicodeToPc(U'é'), 130);
  EXPECT_EQ(unicodeToPc(U'ü'), 129);
  EXPECT_EQ(unicodeToPc(U'q'), 'q');
  EXPECT_FALSE(unicodeToPc(0x20AC).has_value()) << "the euro sign is not in the set";
  // The mapping is one-way here: code 1 draws U+263A, but typing it gives no code.
  EXPECT_FALSE(unicodeToPc(0x263A).has_value()) << "pictographs are not typed as controls";
  EXPECT_FALSE(unicodeToPc(0x1B).has_value());
  EXPECT_FALSE(unicodeToPc(0x7F).has_value());
}

TEST(PcCharset, AsciiStandInsAreReadable) {
  struct {
    uint8_t code;
    char ascii;
  } cases[] = {{175, '>'}, {174, '<'}, {223, '"'}, {220, '_'}, {219, '#'}, {196, '-'},
               {205, '='}, {179, '|'}, {186, '|'}, {201, '+'}, {197, '+'}, {130, 'e'},
               {129, 'u'}, {142, 'A'}, {225, 'B'}, {'x', 'x'}, {0, ' '},   {255, ' '}};
  for (const auto& c : cases) EXPECT_EQ(pcToAscii(c.code), c.ascii) << "code " << int(c.code);
}

}  // namespace
}  // namespace pf
