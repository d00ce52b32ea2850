// SPDX-License-Identifier: MIT
#include "files/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "files/runtime_error.h"
#include "support/case_name.h"
#include "support/ordinary_user.h"
#include "support/sim_game.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
using test::asOrdinaryUser;
using test::folderEntries;
using test::readAllLines;
using test::TempFolder;

// Runs the operation and hands back the RuntimeError it threw. When nothing is thrown the result
// has code 0, so a test that expects an error fails on a plain comparison and a test that expects
// success can check for 0. An exception of another type is not caught here and fails the test
// itself.
RuntimeError errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RuntimeError& error) {
    return error;
  }
  return RuntimeError{0, "no error"};
}

struct LineCase {
  const char* what;
  // A std::string and not a C string, so that a case can hold NUL bytes.
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class ReadLines : public ::testing::TestWithParam<LineCase> {};

// The file is written through the folder but opened by its bare name, so this test, like those
// below, relies on the TempFolder being the current directory for as long as it lives.
TEST_P(ReadLines, SplitsAsTheConventionsSay) {
  TempFolder folder;
  folder.write("f", GetParam().bytes);
  EXPECT_EQ(readAllLines("f"), GetParam().lines) << GetParam().what;
}

using namespace std::string_literals;

// In "ab\r\r\ncd" the first CR ends "ab", the CR LF after it ends an empty line, and "cd" needs no
// line end. The literals around byte 26 are split because a hex escape takes in every hex digit
// that follows: "\x1aef" would be one escape. The s suffix keeps the text behind an embedded NUL,
// where a plain literal would stop. Of the 300 x's, 45 are dropped together with the line end, so
// "next" is still read as the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLines,
    ::testing::Values(LineCase{"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
                      LineCase{"LF only", "ab\ncd\n", {"ab", "cd"}},
                      LineCase{"CR only", "ab\rcd\r", {"ab", "cd"}},
                      LineCase{"CR before CR LF is an empty line", "ab\r\r\ncd", {"ab", "", "cd"}},
                      LineCase{"LF CR is two line ends", "ab\n\rcd", {"ab", "", "cd"}},
                      LineCase{"mixed line ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      LineCase{"no final line end", "ab\r\ncd", {"ab", "cd"}},
                      LineCase{"empty lines", "\r\n\r\n", {"", ""}}, LineCase{"empty file", "", {}},
                      LineCase{"byte 26 ends the file",
                               "ab\r\ncd\x1a"
                               "ef\r\n",
                               {"ab", "cd"}},
                      LineCase{"byte 26 first",
                               "\x1a"
                               "ab\r\n",
                               {}},
                      LineCase{"byte 26 after a line end", "ab\r\n\x1a", {"ab"}},
                      LineCase{"NUL bytes are text", "a\0b\r\n\0\r\n"s, {"a\0b"s, "\0"s}},
                      LineCase{"bytes above 127 are text", "\xe4\xff\r\n", {"\xe4\xff"}},
                      LineCase{"a long line keeps its first 255 characters",
                               std::string(300, 'x') + "\r\nnext\r\n",
                               {std::string(255, 'x'), "next"}},
                      LineCase{"a line of exactly 255 characters",
                               std::string(255, 'y') + "\r\nz",
                               {std::string(255, 'y'), "z"}}),
    test::PrintedName());

// With a limit of 8, "IJ" is dropped along with its line end. Were it left in the file, the number
// read that follows would meet letters and fail with error 106 instead of giving 42.
TEST(TextFileRead, ShortTextKeepsFirstCharactersAndSkipsTheRestOfTheLine) {
  TempFolder folder;
  folder.write("TP", test::crlf({"ABCDEFGHIJ", "42"}));
  TextFile f;
  f.assign("TP");
  f.openRead();
  EXPECT_EQ(f.readLine(8), "ABCDEFGH");
  EXPECT_EQ(f.readNumber(), 42);
}

TEST(TextFileRead, PastTheEndGivesEmptyTextAndZeroWithoutError) {
  TempFolder folder;
  folder.write("f", "only\r\n");
  TextFile f;
  f.assign("f");
  f.openRead();
  EXPECT_FALSE(f.eof());
  EXPECT_EQ(f.readLine(), "only");
  // Repeated to show that reading at the end changes nothing: eof stays true and both kinds of
  // read go on giving their empty values.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(f.readLine(), "");
    EXPECT_EQ(f.readNumber(), 0);
  }
  f.close();
}

// The handle is at its end from the start, yet a read still succeeds with empty text. A caller
// that reads before it asks for eof therefore sees one empty line, while readAllLines gives no
// lines for the same file.
TEST(TextFileRead, AnEmptyFileReadsAsOneEmptyLine) {
  TempFolder folder;
  folder.write("dictiona", "");
  TextFile f;
  f.assign("dictiona");
  f.openRead();
  EXPECT_TRUE(f.eof());
  EXPECT_EQ(f.readLine(), "");
}

TEST(TextFileRead, OpeningAgainStartsFromTheTop) {
  TempFolder folder;
  folder.write("f", "1\r\n2\r\n");
  TextFile f;
  f.assign("f");
  f.openRead();
  EXPECT_EQ(f.readLine(), "1");
  // Opened again without a close in between: this is no error, and the position after "1" is
  // forgotten.
  f.openRead();
  EXPECT_EQ(f.readLine(), "1");
  EXPECT_EQ(f.readLine(), "2");
}

// Numbers: what one file gives to successive readNumber calls.
struct NumberCase {
  const char* what;
  std::string bytes;
  // Its length also sets how many reads are made, so a final 0 in a case means one more read after
  // the last number, at the end of the file.
  std::vector<int> numbers;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.what; }

class ReadNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumbers, SkipBlanksControlsAndLineEnds) {
  TempFolder folder;
  folder.write("n", GetParam().bytes);
  TextFile f;
  f.assign("n");
  f.openRead();
  std::vector<int> got;
  for (size_t i = 0; i < GetParam().numbers.size(); ++i) got.push_back(f.readNumber());
  EXPECT_EQ(got, GetParam().numbers) << GetParam().what;
}

// "12 34" shows that a blank ends a number and that the next read goes on along the same line. The
// two NULs stand in a literal apart from the "3" because "\03" would be a single octal escape, and
// "\x1a" stands apart from the "6" for the like reason with hex digits. In "5\x1a6" byte 26 ends
// both the number and the file, which gives 5 and then 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumbers,
    ::testing::Values(NumberCase{"plain", "42\r\n", {42, 0}},
                      NumberCase{"negative", "-7\r\n", {-7}}, NumberCase{"plus sign", "+5", {5}},
                      NumberCase{"leading zeros", "0007", {7}},
                      NumberCase{"limits", "32767\r\n-32768\r\n", {32767, -32768}},
                      NumberCase{"blank lines and tabs before", "\r\n\r\n\t  12\r\n", {12}},
                      NumberCase{"control characters before", "\x01\x02\x7f 9"s, {9}},
                      NumberCase{"NUL before",
                                 "\0\0"
                                 "3"s,
                                 {3}},
                      NumberCase{"two on one line", "12 34\r\n", {12, 34}},
                      NumberCase{"no final line end", "1\r\n2", {1, 2, 0}},
                      NumberCase{"byte 26 ends the number",
                                 "5\x1a"
                                 "6",
                                 {5, 0}},
                      NumberCase{"byte 26 before",
                                 " \x1a"
                                 "6",
                                 {0}},
                      NumberCase{"empty file", "", {0, 0}}),
    test::PrintedName());

// A number read stops in front of the line end. The first readLine therefore gets the empty rest
// of the "12" line, and only the second gets "NAME"; code that mixes the two reads has to allow
// for this extra call.
TEST(TextFileRead, TheRestOfANumbersLineStaysToBeRead) {
  TempFolder folder;
  folder.write("TP", test::crlf({"12", "NAME"}));
  TextFile f;
  f.assign("TP");
  f.openRead();
  EXPECT_EQ(f.readNumber(), 12);
  EXPECT_EQ(f.readLine(), "");
  EXPECT_EQ(f.readLine(), "NAME");
}

class BadNumbers : public ::testing::TestWithParam<std::string> {};

// The location holds the operation and the name given to assign, and the report is built from it
// and the code.
TEST_P(BadNumbers, AreError106NamingTheFile) {
  TempFolder folder;
  folder.write("TP", GetParam());
  TextFile f;
  f.assign("TP");
  f.openRead();
  RuntimeError error = errorOf([&] { f.readNumber(); });
  EXPECT_EQ(error.code, ioerror::kInvalidNumber) << GetParam();
  EXPECT_EQ(error.location, "number read of file \"TP\"");
  EXPECT_EQ(error.report(), "Runtime error 106 at number read of file \"TP\".");
}

// A number has to be ended by a blank, a control character or the end of the file, so "12abc" and
// "1-2" fail although they begin well. 32768 and -32769 lie one step outside the range; 65536
// would become 0 if it were cut to 16 bits, and the long run of nines does not fit in 64 bits
// either. "\xff" shows that bytes above 127 are not skipped as controls are. In the BOB case the
// blank lines are skipped first, and the letters then fail.
INSTANTIATE_TEST_SUITE_P(Cases, BadNumbers,
                         ::testing::Values("abc", "12abc", "1-2", "-", "+", "--1", "3.5", "1,000",
                                           "32768", "-32769", "65536", "99999999999999999999999",
                                           "\xff", "\r\n\r\nBOB\r\n", "0x10"));

// The report pads the code to three digits, so 2 appears as 002. A failed open leaves the handle
// closed.
TEST(TextFileErrors, AMissingFileIsError2) {
  TempFolder folder;
  TextFile f;
  f.assign("dictiona");
  RuntimeError error = errorOf([&] { f.openRead(); });
  EXPECT_EQ(error.code, ioerror::kFileNotFound);
  EXPECT_EQ(error.report(), "Runtime error 002 at open of file \"dictiona\".");
  EXPECT_FALSE(f.isOpen());
}

TEST(TextFileErrors, AMissingFolderIsError3) {
  TempFolder folder;
  TextFile f;
  f.assign("nowhere/TP");
  EXPECT_EQ(errorOf([&] { f.openRead(); }).code, ioerror::kPathNotFound);
  EXPECT_EQ(errorOf([&] { f.openWrite(); }).code, ioerror::kPathNotFound);
  // Here the folder part of the name exists but is a plain file, which has to give the same code
  // as a folder that is absent.
  folder.write("plain", "x");
  f.assign("plain/TP");
  EXPECT_EQ(errorOf([&] { f.openRead(); }).code, ioerror::kPathNotFound);
}

// On POSIX systems a folder can be opened for reading and fails only at the first read, so the
// error has to be found while opening. For a pipe, a plain blocking open would wait for the other
// side.
TEST(TextFileErrors, AFolderOrAPipeInTheFilesPlaceIsError5) {
  TempFolder folder;
  fs::create_directory("TP");
  ASSERT_EQ(::mkfifo("dictiona", 0644), 0);
  TextFile f;
  f.assign("TP");
  EXPECT_EQ(errorOf([&] { f.openRead(); }).code, ioerror::kAccessDenied);
  EXPECT_EQ(errorOf([&] { f.openWrite(); }).code, ioerror::kAccessDenied);
  f.assign("dictiona");  // must not hang waiting for a writer
  EXPECT_EQ(errorOf([&] { f.openRead(); }).code, ioerror::kAccessDenied);
  EXPECT_EQ(errorOf([&] { f.openWrite(); }).code, ioerror::kAccessDenied);
}

TEST(TextFileErrors, UnreadableAndReadOnlyFilesAreError5) {
  TempFolder folder;
  // Root passes over permission bits, so these checks mean something only when run as another
  // user.
  asOrdinaryUser(folder, [&] {
    folder.write("TP", "keep\r\n");
    fs::permissions("TP", fs::perms::owner_write);
    TextFile f;
    f.assign("TP");
    EXPECT_EQ(errorOf([&] { f.openRead(); }).code, ioerror::kAccessDenied);
    // A rewrite goes through a temporary file beside the old one, which the old file's own bits
    // would not prevent. The read-only file has to be refused all the same, and its content must
    // stay.
    fs::permissions("TP", fs::perms::owner_read);
    EXPECT_EQ(errorOf([&] { f.openWrite(); }).code, ioerror::kAccessDenied);
    EXPECT_EQ(folder.read("TP"), "keep\r\n");
    // Without write permission on the folder no new entry can be made in it, so creating a file
    // fails too.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    f.assign("new");
    EXPECT_EQ(errorOf([&] { f.openWrite(); }).code, ioerror::kAccessDenied);
    // Given back because an ordinary user cannot delete entries from a folder without write
    // permission.
    fs::permissions(folder.path(), fs::perms::owner_all);
  });
}

// Takes one handle through its states in turn: bound but not open, reading, writing, closed. The
// order matters, since each expected code depends on the state left by the step before; a second
// close is an error like a close before any open.
TEST(TextFileErrors, OperationsInTheWrongModeHaveTheirOwnNumbers) {
  TempFolder folder;
  folder.write("f", "1\r\n");
  TextFile f;
  f.assign("f");
  EXPECT_EQ(errorOf([&] { f.readLine(); }).code, ioerror::kNotOpenForInput);
  EXPECT_EQ(errorOf([&] { f.eof(); }).code, ioerror::kNotOpenForInput);
  EXPECT_EQ(errorOf([&] { f.close(); }).code, ioerror::kFileNotOpen);
  f.openRead();
  EXPECT_EQ(errorOf([&] { f.writeLine("x"); }).code, ioerror::kNotOpenForOutput);
  f.close();
  f.openWrite();
  EXPECT_EQ(errorOf([&] { f.readNumber(); }).code, ioerror::kNotOpenForInput);
  f.close();
  EXPECT_EQ(errorOf([&] { f.close(); }).code, ioerror::kFileNotOpen);
}

TEST(TextFileErrors, ANameWithControlCodesIsShownHarmlessly) {
  TempFolder folder;
  TextFile f;
  // Printed raw, this name would be a terminal command that sets the window title. ESC becomes
  // \x1B and BEL \x07; the backslash is escaped as well, to \x5C, so that text in the name cannot
  // pass for an escape.
  f.assign("\x1b]0;owned\x07\\");
  RuntimeError error = errorOf([&] { f.openRead(); });
  EXPECT_EQ(error.code, ioerror::kFileNotFound);
  EXPECT_EQ(error.location, "open of file \"\\x1B]0;owned\\x07\\x5C\"");
}

// write and writeNumber leave the line open and writeLine ends it: "x" and 32767 join to "x32767",
// and the empty writeLine adds only the CR LF. The old content is longer so that any remainder of
// it would show.
TEST(TextFileWrite, WritesCrLfAndDecimalNumbersReplacingTheOldContent) {
  TempFolder folder;
  folder.write("TP", "old content that is longer than the new one\r\n");
  TextFile f;
  f.assign("TP");
  f.openWrite();
  f.writeLine("BOB");
  f.writeNumber(-12);
  f.writeLine();
  f.write("x");
  f.writeNumber(32767);
  f.writeLine("");
  f.close();
  EXPECT_EQ(folder.read("TP"), "BOB\r\n-12\r\nx32767\r\n");
  EXPECT_EQ(readAllLines("TP"), (std::vector<std::string>{"BOB", "-12", "x32767"}));
}

TEST(TextFileWrite, TheOldFileStaysUntilClose) {
  TempFolder folder;
  folder.write("TP", "old\r\n");
  TextFile f;
  f.assign("TP");
  f.openWrite();
  // Long enough that some of it has to leave the buffer before close, yet the old file must still
  // be seen under its name. The final size is 200000 characters plus CR LF.
  f.writeLine(std::string(200000, 'n'));  // more than one buffer
  EXPECT_EQ(folder.read("TP"), "old\r\n");
  f.close();
  EXPECT_EQ(folder.read("TP").size(), 200002u);
}

// A rewrite can be given up by destroying the handle or by binding it again; both drop the new
// content. folderEntries also lists names that begin with a dot, so a temporary file left behind
// would show up.
TEST(TextFileWrite, AnAbandonedRewriteLeavesTheOldFileAndNoTemporaryFile) {
  TempFolder folder;
  folder.write("TP", "old\r\n");
  {
    TextFile f;
    f.assign("TP");
    f.openWrite();
    f.writeLine("new");
  }  // destroyed while writing, as when the program unwinds
  TextFile g;
  g.assign("TP");
  g.openWrite();
  g.writeLine("other");
  g.assign("TP");  // bound again before close
  EXPECT_EQ(folder.read("TP"), "old\r\n");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"TP"});
}

TEST(TextFileWrite, CreatesAMissingFileWithTheUsualPermissions) {
  TempFolder folder;
  // With this mask a file asked for with 0666 ends up as 0644. The mask belongs to the whole
  // process, so the old one is put back before the checks.
  mode_t old = ::umask(022);
  TextFile f;
  f.assign("dictiona");
  f.openWrite();
  f.writeLine("hello");
  f.close();
  ::umask(old);
  EXPECT_EQ(folder.read("dictiona"), "hello\r\n");
  EXPECT_EQ(fs::status("dictiona").permissions(), static_cast<fs::perms>(0644));
}

// The rewritten content comes from a newly made file, so the old mode has to be carried over to
// it. Modes such as 0604 and 0755 differ from what the mask alone would give.
TEST(TextFileWrite, KeepsTheOldPermissionBits) {
  for (int mode : {0600, 0640, 0604, 0444, 0755}) {
    TempFolder folder;
    folder.write("TP", "old\r\n");
    fs::permissions("TP", static_cast<fs::perms>(mode));
    if (::geteuid() != 0 && !(mode & 0200)) continue;  // read-only: not replaced (tested above)
    TextFile f;
    f.assign("TP");
    f.openWrite();
    f.writeLine("new");
    f.close();
    EXPECT_EQ(folder.read("TP"), "new\r\n");
    EXPECT_EQ(fs::status("TP").permissions(), static_cast<fs::perms>(mode)) << std::oct << mode;
  }
}

// Renaming a new file onto "TP" would replace the link itself, so the link has to be resolved
// first and the file at its end replaced.
TEST(TextFileWrite, ThroughASymbolicLinkReplacesTheTarget) {
  TempFolder folder;
  fs::create_directory("store");
  folder.write("store/TP", "old\r\n");
  fs::create_symlink("store/TP", "TP");
  TextFile f;
  f.assign("TP");
  f.openWrite();
  f.writeLine("new");
  f.close();
  EXPECT_TRUE(fs::is_symlink("TP"));
  EXPECT_EQ(folder.read("store/TP"), "new\r\n");
}

// Who owns a link or the file at the end of a chain of links: the user
// running the program, another user, a third one; or there is no file yet.
enum class Owner { player, other, third, none };

// Both player and none fall to the default. For a file, none never gets here, because the test
// then creates no file and skips the chown.
uid_t uidOf(Owner owner) {
  switch (owner) {
    case Owner::other:
      return test::kOtherUser;
    case Owner::third:
      return test::kThirdUser;
    default:
      return ::geteuid();
  }
}

struct LinkCase {
  const char* what;
  std::vector<Owner> links;  // the chain from "TP" on, first link first
  Owner file;                // "store/f", where the chain ends
  bool followed;             // the rewrite replaces store/f; else error 5
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class RewriteThroughLinks : public ::testing::TestWithParam<LinkCase> {};

// A rewrite follows a link only when the link is the player's own or
// belongs to the owner of the file it leads to: a link planted by anyone
// else cannot redirect it. Reading follows any link.
TEST_P(RewriteThroughLinks, FollowsOnlyLinksOfThePlayerOrOfTheFilesOwner) {
  const LinkCase& c = GetParam();
  // Giving a file or link to another user takes root. A missing file needs no chown, so
  // Owner::none does not count here.
  bool needsOthers =
      c.file == Owner::other || c.file == Owner::third ||
      std::any_of(c.links.begin(), c.links.end(), [](Owner o) { return o != Owner::player; });
  if (needsOthers && ::geteuid() != 0)
    GTEST_SKIP() << "only root can give a file or a link to another user";
  TempFolder folder;
  fs::create_directory("store");
  if (c.file != Owner::none) {
    folder.write("store/f", "old\r\n");
    ASSERT_EQ(::chown("store/f", uidOf(c.file), uidOf(c.file)), 0);
  }
  // Builds the chain from the front: two links become TP -> link1 -> store/f. A link may be
  // created before its target exists, which also serves the cases without a file.
  for (size_t i = 0; i < c.links.size(); ++i) {
    std::string name = i == 0 ? "TP" : "link" + std::to_string(i);
    std::string to = i + 1 == c.links.size() ? "store/f" : "link" + std::to_string(i + 1);
    fs::create_symlink(to, name);
    // lchown changes the link itself; chown would follow it and change the owner of the file at
    // its end.
    ASSERT_EQ(::lchown(name.c_str(), uidOf(c.links[i]), uidOf(c.links[i])), 0);
  }
  auto storeEntries = [] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("store"))
      names.push_back(entry.path().filename());
    return names;
  };
  // Taken before the rewrite, so that a temporary file left beside the links, or a link that was
  // replaced, shows as a difference afterwards. storeEntries does the same for the folder where
  // the chain ends.
  const std::vector<std::string> entries = folderEntries();
  const std::string before = folder.read("store/f");
  if (c.file != Owner::none) {
    EXPECT_EQ(readAllLines("TP"), std::vector<std::string>{"old"}) << "reading follows any link";
  }

  TextFile f;
  f.assign("TP");
  // All three steps run inside one call, so code 0 means that open, write and close all succeeded.
  // For a refused case the report has to name the open, before anything is written.
  RuntimeError error = errorOf([&] {
    f.openWrite();
    f.writeLine("new");
    f.close();
  });
  EXPECT_TRUE(fs::is_symlink("TP"));
  EXPECT_EQ(folderEntries(), entries);
  if (c.followed) {
    EXPECT_EQ(error.code, 0) << error.report();
    EXPECT_EQ(folder.read("store/f"), "new\r\n");
    EXPECT_EQ(storeEntries(), std::vector<std::string>{"f"});
  } else {
    EXPECT_EQ(error.report(), "Runtime error 005 at open of file \"TP\".");
    EXPECT_EQ(folder.read("store/f"), before);
    EXPECT_EQ(storeEntries(),
              c.file == Owner::none ? std::vector<std::string>{} : std::vector<std::string>{"f"});
  }
}

// Each link in the chain is judged, not just the first: in "own link through another user's link"
// the second link belongs neither to the player nor to the file's owner, so the rewrite is
// refused. With no file at the end there is no owner to match, and only the player's own link is
// followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteThroughLinks,
    ::testing::Values(
        LinkCase{"own link to own file", {Owner::player}, Owner::player, true},
        LinkCase{"own link to another user's file", {Owner::player}, Owner::other, true},
        LinkCase{"own link to no file yet", {Owner::player}, Owner::none, true},
        LinkCase{"another user's link to the player's file", {Owner::other}, Owner::player, false},
        LinkCase{"another user's link to that user's file", {Owner::other}, Owner::other, true},
        LinkCase{"another user's link to a third user's file", {Owner::other}, Owner::third, false},
        LinkCase{"another user's link to no file", {Owner::other}, Owner::none, false},
        LinkCase{"own link through another user's link",
                 {Owner::player, Owner::other},
                 Owner::player,
                 false},
        LinkCase{
            "a chain of the file owner's links", {Owner::other, Owner::other}, Owner::other, true}),
    test::PrintedName());

// The rewrite asked for as "tp" lands in the existing "TP" and makes no second file, while name()
// keeps the spelling given to assign.
TEST(TextFileNames, AreMatchedWithoutRegardToCaseWhenTheExactNameIsAbsent) {
  TempFolder folder;
  folder.write("TP", "BOB\r\n");
  EXPECT_EQ(readAllLines("tp"), std::vector<std::string>{"BOB"});
  EXPECT_EQ(readAllLines("Tp"), std::vector<std::string>{"BOB"});
  TextFile f;
  f.assign("tp");
  f.openWrite();
  f.writeLine("ANN");
  f.close();
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"TP"});
  EXPECT_EQ(folder.read("TP"), "ANN\r\n");
  EXPECT_EQ(f.name(), "tp");
}

// A name that a file carries exactly picks that file; a name that none
// does picks, of those whose names equal it letter case aside, the first
// in byte order.
TEST(TextFileNames, AnExactNamePicksItsFileAndAnyOtherCaseTheFirstVariantInByteOrder) {
  TempFolder folder;
  // The files differ only in letter case, so this test needs a file system that tells cases apart.
  // Capitals come before small letters in byte order: "Tp" precedes "tP" because T is 0x54 and t
  // is 0x74, so asking for the absent "TP" gives "Tp".
  folder.write("tP", "lower-upper\r\n");
  folder.write("Tp", "upper-lower\r\n");
  EXPECT_EQ(readAllLines("TP"), std::vector<std::string>{"upper-lower"});
  EXPECT_EQ(readAllLines("tP"), std::vector<std::string>{"lower-upper"});
  // Now "TP" is an exact match for itself and also the first variant for "tp", as P (0x50)
  // precedes p (0x70). The other two names still pick their own files.
  folder.write("TP", "upper\r\n");
  for (const char* asked : {"TP", "tp"})
    EXPECT_EQ(readAllLines(asked), std::vector<std::string>{"upper"}) << asked;
  EXPECT_EQ(readAllLines("Tp"), std::vector<std::string>{"upper-lower"});
  EXPECT_EQ(readAllLines("tP"), std::vector<std::string>{"lower-upper"});
}

TEST(TextFileNames, AMissingNameInAnyCaseIsCreatedAsGiven) {
  TempFolder folder;
  folder.write("other", "");
  TextFile f;
  f.assign("Words");
  EXPECT_EQ(errorOf([&] { f.openRead(); }).code, ioerror::kFileNotFound);
  // Opening and closing without a write is enough to create the file.
  f.openWrite();
  f.close();
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"Words", "other"}));
}

// Leaves a temporary file as a writer killed in the middle of a rewrite does.
std::string leftoverOfADeadWriter(const std::string& base) {
  // The child ends at once and is waited for, which yields a process number that no running
  // process holds. _exit skips the exit handlers and buffer flushes the child inherited from the
  // test program.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The name has to match the pattern the writer uses, with the process number last: for base "TP"
  // and child 4321 it is ".TP.new.4321".
  std::string temp = "." + base + ".new." + std::to_string(child);
  FILE* out = std::fopen(temp.c_str(), "w");
  std::fputs("half a fi", out);
  std::fclose(out);
  return temp;
}

TEST(TextFileTemporaries, ALeftoverIsIgnoredByReadersAndRemovedByTheNextRewrite) {
  TempFolder folder;
  folder.write("TP", "old\r\n");
  std::string dead = leftoverOfADeadWriter("TP");
  // A writer that still runs (our parent) keeps its temporary file.
  std::string live = ".TP.new." + std::to_string(::getppid());
  folder.write(live, "busy");
  EXPECT_EQ(readAllLines("TP"), std::vector<std::string>{"old"});
  EXPECT_EQ(readAllLines("tp"), std::vector<std::string>{"old"});
  TextFile f;
  f.assign("TP");
  f.openWrite();
  f.writeLine("new");
  f.close();
  // The dead writer's file is gone and the live one's is kept; the process number in the name is
  // all that tells them apart here. The live name sorts first because a dot precedes letters in
  // byte order.
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{live, "TP"}));
  EXPECT_EQ(folder.read("TP"), "new\r\n");
}

// With no real file present, the temporary one must not be taken for it, so opening reports a
// missing file.
TEST(TextFileTemporaries, ALeftoverAloneIsNoFile) {
  TempFolder folder;
  leftoverOfADeadWriter("dictiona");
  TextFile f;
  f.assign("dictiona");
  EXPECT_EQ(errorOf([&] { f.openRead(); }).code, ioerror::kFileNotFound);
}

TEST(TextFileMove, AMovedHandleKeepsReading) {
  TempFolder folder;
  folder.write("f", "a\r\nb\r\n");
  TextFile f;
  f.assign("f");
  f.openRead();
  EXPECT_EQ(f.readLine(), "a");
  // The open file and the read position both go over to g, which continues at the second line and
  // does not start again from the top.
  TextFile g = std::move(f);
  EXPECT_EQ(g.readLine(), "b");
  EXPECT_TRUE(g.eof());
}

}  // namespace
}  // namespace pf
