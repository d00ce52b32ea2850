// SPDX-License-Identifier: MIT
#include "files/visible_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace pf {
namespace {

// Feeds visibleText one row of a table per test and compares the result with the expected text.
// Bytes that are no printable character come out as \x and two lower-case hex digits, and a
// backslash is doubled so that escapes stay unambiguous. The utf8 flag decides whether valid
// multi-byte characters stay or are escaped byte by byte.
struct Case {
  const char* name;
  std::string text;
  bool utf8;
  std::string shown;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class VisibleText : public ::testing::TestWithParam<Case> {};

TEST_P(VisibleText, ControlBytesShowAsEscapes) {
  const Case& c = GetParam();
  EXPECT_EQ(visibleText(c.text, c.utf8), c.shown) << c.name;
}

// The explicit length 8 keeps the NUL inside the control-character case. A broken character costs
// only its own bytes: in "\xc3z" the 0xc3 is escaped and the "z" stays.
const Case kCases[] = {
    {"plain text stays", "xterm-256color", true, "xterm-256color"},
    {"a colour sequence", "\x1b[31mRED", true, "\\x1b[31mRED"},
    {"C0 controls and DEL", std::string("a\tb\nc\0d\x7f", 8), true, "a\\x09b\\x0ac\\x00d\\x7f"},
    {"backslash doubled", "a\\x1b", true, "a\\\\x1b"},
    {"UTF-8 characters stay", "caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80", true,
     "caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80"},
    {"UTF-8 C1 control escaped",
     "\xc2\x9b"
     "2J",
     true, "\\xc2\\x9b2J"},
    {"8-bit CSI escaped",
     "\x9b"
     "2J",
     true, "\\x9b2J"},
    {"broken character escaped", "\xc3z", true, "\\xc3z"},
    {"cut-off character at the end", "z\xe2\x95", true, "z\\xe2\\x95"},
    {"overlong encoding escaped", "\xc0\xaf", true, "\\xc0\\xaf"},
    {"surrogate escaped", "\xed\xa0\x80", true, "\\xed\\xa0\\x80"},
    {"beyond U+10FFFF escaped", "\xf4\x90\x80\x80", true, "\\xf4\\x90\\x80\\x80"},
    {"8-bit locale: every byte above 127", "caf\xc3\xa9\x9b", false, "caf\\xc3\\xa9\\x9b"},
    {"empty", "", true, ""},
};

INSTANTIATE_TEST_SUITE_P(All, VisibleText, ::testing::ValuesIn(kCases), test::PrintedName());

}  // namespace
}  // namespace pf
