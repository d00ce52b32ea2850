// SPDX-License-Identifier: MIT
// The reader of compiled descriptions on hand-made files, in both formats,
// with an extended section and damaged every way a header or a section can
// be: each loads where curses loads it (and reads as curses reads it) and
// gives no description where curses gives none; the door makes curses'
// bytes from one whose strings need padding or a parameter form only
// curses expands.
#include "terminal/terminfo_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "compiled_fixture.h"
#include "curses_oracle.h"
#include "support/case_name.h"
#include "support/sim_game.h"
#include "terminal/terminfo.h"

namespace pf {
namespace {

using terminfo::CompiledDescription;
using test::FixtureSource;

// Places in the standard order.
constexpr size_t kAutoRightMargin = 1, kEatNewline = 4, kColours = 13, kPairs = 14;
constexpr size_t kCarriageReturn = 2, kClearToEol = 6, kClearToEos = 7, kColumnAddress = 8,
                 kCursorAddress = 10, kCursorHome = 12;

FixtureSource plain() {
  FixtureSource s;
  s.flags = {{kAutoRightMargin, 1}, {kEatNewline, 1}};
  s.numbers = {{kColours, 8}, {kPairs, 64}};
  s.strings = {{kCarriageReturn, "\r"},
               {kCursorAddress, "\x1b[%i%p1%d;%p2%dH"},
               {kClearToEol, "\x1b[K"},
               {kCursorHome, "\x1b[H"}};
  return s;
}

std::string plainBytes() { return test::compiled(plain()); }

struct FileCase {
  const char* name;
  std::function<std::string()> bytes;
  // Whether the bytes are a description (as they are to curses).
  bool loads;
  // Whether curses finds the extended boolean XT in them (the fixture's
  // extended section is one).
  bool extendedFlag = false;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

std::string withShort(std::string bytes, size_t at, int value) {
  test::putShort(bytes, at, value);
  return bytes;
}

// The plain fixture with an extended section whose header field is set.
std::string withExtended(size_t field, int value) {
  FixtureSource s = plain();
  s.extended = true;
  std::string bytes = test::compiled(s);
  test::putShort(bytes, test::extendedAt(s) + field, value);
  return bytes;
}

// Where a string's place is written in the plain fixture (its numbers of
// 32 bits where wide).
size_t offsetPlace(size_t string, bool wide = false) {
  FixtureSource s = plain();
  size_t names = s.names.size() + 1;
  size_t flags = kEatNewline + 1;
  size_t numbersAt = test::kHeaderSize + names + flags + (names + flags) % 2;
  return numbersAt + (kPairs + 1) * (wide ? 4 : 2) + string * 2;
}

const std::vector<FileCase> kFiles = {
    {"legacy", plainBytes, true},
    {"numbers_of_32_bits",
     [] {
       FixtureSource s = plain();
       s.wide = true;
       s.numbers = {{kColours, 256}, {kPairs, 65536}};
       return test::compiled(s);
     },
     true},
    {"extended_section",
     [] {
       FixtureSource s = plain();
       s.extended = true;
       return test::compiled(s);
     },
     true, true},
    {"extended_header_cut_short",
     [] {
       FixtureSource s = plain();
       s.extended = true;
       return test::compiled(s).substr(0, test::extendedAt(s) + 6);
     },
     true},
    {"extended_section_cut_short",
     [] {
       FixtureSource s = plain();
       s.extended = true;
       std::string bytes = test::compiled(s);
       return bytes.substr(0, bytes.size() - 1);
     },
     false},
    {"extended_count_negative", [] { return withExtended(test::kExtendedFlagsAt, -5); }, false},
    {"extended_count_beyond_the_file", [] { return withExtended(test::kExtendedStringsAt, 3000); },
     false},
    {"extended_items_negative", [] { return withExtended(test::kExtendedItemsAt, -1); }, false},
    {"extended_table_beyond_the_file", [] { return withExtended(test::kExtendedTableAt, 30000); },
     false},
    {"extended_table_past_the_limit", [] { return withExtended(test::kExtendedTableAt, 32767); },
     false},
    {"names_of_odd_length_then_the_even_byte",
     [] {
       FixtureSource s = plain();
       s.names = "pftest|odd";
       return test::compiled(s);
     },
     true},
    {"flags_stored_as_2_and_cancelled",
     [] {
       FixtureSource s = plain();
       s.flags = {{kAutoRightMargin, 2}, {kEatNewline, 0xfe}};
       return test::compiled(s);
     },
     true},
    {"absent_and_cancelled_values",
     [] {
       FixtureSource s = plain();
       s.numbers = {{kColours, -2}, {kPairs, -1}};
       s.strings.push_back({kClearToEos, ""});
       std::string bytes = test::compiled(s);
       test::putShort(bytes, offsetPlace(kClearToEos), -2);
       return bytes;
     },
     true},
    {"legacy_number_above_32767",
     [] { return withShort(plainBytes(), offsetPlace(0) - 2, 0x8000); }, true},
    {"string_place_beyond_the_table",
     [] { return withShort(plainBytes(), offsetPlace(kCursorAddress), 0x7000); }, true},
    {"string_place_at_the_table_end",
     [] {
       std::string bytes = plainBytes();
       int tableSize = static_cast<unsigned char>(bytes[test::kTableSizeAt]);
       return withShort(bytes, offsetPlace(kCursorAddress), tableSize);
     },
     true},
    {"string_place_negative", [] { return withShort(plainBytes(), offsetPlace(kCursorHome), -7); },
     true},
    {"string_with_no_nul",
     [] {
       // The last string loses its NUL: the table ends one byte sooner.
       std::string bytes = plainBytes();
       bytes.pop_back();
       int tableSize = static_cast<unsigned char>(bytes[test::kTableSizeAt]);
       return withShort(bytes, test::kTableSizeAt, tableSize - 1);
     },
     true},
    {"names_with_no_nul",
     [] {
       std::string bytes = plainBytes();
       bytes[test::kHeaderSize + plain().names.size()] = 'x';
       return bytes;
     },
     true},
    {"empty_file", [] { return std::string(); }, false},
    {"short_header", [] { return plainBytes().substr(0, test::kHeaderSize - 1); }, false},
    {"header_alone", [] { return plainBytes().substr(0, test::kHeaderSize); }, false},
    {"bad_magic", [] { return withShort(plainBytes(), 0, 0433); }, false},
    {"magic_byte_swapped", [] { return withShort(plainBytes(), 0, 0x1a01); }, false},
    {"negative_count", [] { return withShort(plainBytes(), test::kNumberCountAt, -1); }, false},
    {"flags_beyond_the_file", [] { return withShort(plainBytes(), test::kFlagCountAt, 4000); },
     false},
    {"numbers_beyond_the_file", [] { return withShort(plainBytes(), test::kNumberCountAt, 4000); },
     false},
    {"strings_beyond_the_file", [] { return withShort(plainBytes(), test::kStringCountAt, 4000); },
     false},
    {"string_places_past_the_limit",
     [] { return withShort(plainBytes(), test::kStringCountAt, 16384); }, false},
    {"table_beyond_the_file",
     [] {
       std::string bytes = plainBytes();
       bytes.pop_back();
       return bytes;
     },
     false},
    {"truncated_in_the_numbers", [] { return plainBytes().substr(0, offsetPlace(0) - 1); }, false},
    {"longer_than_curses_reads",
     [] {
       FixtureSource s = plain();
       s.strings.push_back({kClearToEos, std::string(32800, 'x')});
       return test::compiled(s);
     },
     false},
};

class CompiledFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(CompiledFile, LoadsAndReadsAsCursesDoes) {
  const FileCase& c = GetParam();
  std::string bytes = c.bytes();
  std::optional<CompiledDescription> ours = CompiledDescription::parse(bytes);
  EXPECT_EQ(ours.has_value(), c.loads);

  test::TempFolder folder;
  test::placeDescription(folder.path(), "pftest", bytes);
  test::ScopedVariable terminfo("TERMINFO", folder.path().string());
  test::CursesDescription curses("pftest");
  ASSERT_EQ(curses.loaded(), c.loads) << "the expectation is not curses' own";
  EXPECT_EQ(test::cursesFlag("XT"), c.extendedFlag);
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  EXPECT_EQ(terminfo::load("pftest", devNull), c.loads);
  ::close(devNull);
  terminfo::unload();
  if (ours && curses.loaded()) test::expectSameAsCurses(*ours, c.name);
}

INSTANTIATE_TEST_SUITE_P(Files, CompiledFile, ::testing::ValuesIn(kFiles), test::PrintedName());

// A description of a generic type of terminal, or of a hardcopy one, is
// read, but curses takes neither, and nor does the door.
TEST(CompiledDescription, OfAGenericOrHardcopyTerminalIsNoneToTheDoor) {
  constexpr size_t kGenericType = 6, kHardCopy = 7;
  for (size_t refused : {kGenericType, kHardCopy}) {
    FixtureSource s = plain();
    s.flags.push_back({refused, 1});
    s.strings.push_back({5, "\x1b[H\x1b[J"});  // clear
    std::string bytes = test::compiled(s);
    EXPECT_TRUE(CompiledDescription::parse(bytes).has_value());
    test::TempFolder folder;
    test::placeDescription(folder.path(), "pftest", bytes);
    test::ScopedVariable terminfo("TERMINFO", folder.path().string());
    test::CursesDescription curses("pftest");
    EXPECT_FALSE(curses.loaded()) << refused;
    EXPECT_FALSE(terminfo::load("pftest", STDERR_FILENO)) << refused;
  }
}

TEST(CompiledDescription, GivesEachValueAsStoredAndNothingBeyond) {
  FixtureSource s = plain();
  s.wide = true;
  s.numbers = {{kColours, 256}, {kPairs, 65536}};
  s.flags = {{kAutoRightMargin, 1}, {kEatNewline, 0xfe}};
  constexpr size_t kCancelledOne = kCursorHome + 2;
  s.strings.push_back({kCancelledOne, ""});
  std::string bytes = test::compiled(s);
  test::putShort(bytes, offsetPlace(kCancelledOne, true), -2);
  auto d = CompiledDescription::parse(bytes);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->names(), "pftest|hand-made description");
  EXPECT_TRUE(d->flag(kAutoRightMargin));
  EXPECT_FALSE(d->flag(kEatNewline));
  EXPECT_FALSE(d->flag(0));
  EXPECT_FALSE(d->flag(500));
  EXPECT_EQ(d->number(kPairs), 65536);
  EXPECT_EQ(d->number(0), CompiledDescription::kAbsent);
  EXPECT_EQ(d->number(500), CompiledDescription::kAbsent);
  EXPECT_STREQ(d->string(kCursorAddress), "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(d->string(kColumnAddress), nullptr);
  EXPECT_FALSE(d->cancelled(kColumnAddress));
  EXPECT_EQ(d->string(kCancelledOne), nullptr);
  EXPECT_TRUE(d->cancelled(kCancelledOne));
  EXPECT_EQ(d->string(5000), nullptr);
}

// Strings that only curses sends as they should be: padding (after the
// plain expansion, or with no parameters) and parameter forms the plain
// expansion refuses (printf-style widths, a character 0), made by curses
// loaded at run time.
TEST(CompiledDescription, PaddingAndCursesOwnFormsGiveCursesBytes) {
  FixtureSource s = plain();
  s.strings = {{kCursorAddress, "\x1b[%i%p1%d;%p2%dH$<5>"},
               {kClearToEol, "\x1b[K$<3*/>"},
               {kColumnAddress, "\x1b[%p1%03dG"},
               {111, "%p1%c"},
               {112, "\x1b[%p1%dC$<2>"}};
  test::TempFolder folder;
  test::placeDescription(folder.path(), "pftest", test::compiled(s));
  // A second description, for the curses set up for the first not to be
  // the one asked after it.
  s.strings[0].second = "\x1b[%p1%d;%p2%df$<5>";
  test::placeDescription(folder.path(), "pfsecond", test::compiled(s));
  test::ScopedVariable terminfo("TERMINFO", folder.path().string());

  for (const char* type : {"pftest", "pfsecond"}) {
    test::CursesDescription curses(type);
    ASSERT_TRUE(curses.loaded());
    ASSERT_TRUE(terminfo::load(type, STDERR_FILENO));
    EXPECT_EQ(terminfo::bytes(terminfo::Str::cursorAddress, 4, 9),
              test::cursesBytes("cup", 2, 4, 9))
        << type;
    EXPECT_EQ(terminfo::bytes(terminfo::Str::clearToEol), test::cursesBytes("el", 0, 0, 0));
    for (int column : {0, 7, 79, 1234})
      EXPECT_EQ(terminfo::bytes(terminfo::Str::columnAddress, column),
                test::cursesBytes("hpa", 1, column, 0))
          << column;
    for (int c : {0, 256, 65})
      EXPECT_EQ(terminfo::bytes(terminfo::Str::parmLeft, c), test::cursesBytes("cub", 1, c, 0))
          << c;
    EXPECT_EQ(terminfo::bytes(terminfo::Str::parmRight, 3), test::cursesBytes("cuf", 1, 3, 0));
    terminfo::unload();
  }
  EXPECT_EQ(test::cursesBytes("cup", 2, 4, 9), "");
}

}  // namespace
}  // namespace pf
