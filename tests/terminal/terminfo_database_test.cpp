// SPDX-License-Identifier: MIT
// The search for a type's description: the folders in curses' order
// (TERMINFO, ~/.terminfo, TERMINFO_DIRS with an empty entry, the system's
// list), the environment ignored where the program has another user's
// rights, and a type that would name a path of its own refused; each case
// in temporary folders, beside curses' own search.
#include "terminal/terminfo_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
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

namespace fs = std::filesystem;
using terminfo::SearchEnvironment;

struct FoldersCase {
  const char* name;
  SearchEnvironment environment;
  std::vector<std::string> folders;
  friend void PrintTo(const FoldersCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<std::string> kSystem = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

std::vector<std::string> then(std::vector<std::string> first) {
  first.insert(first.end(), kSystem.begin(), kSystem.end());
  return first;
}

const std::vector<FoldersCase> kFolderCases = {
    {"nothing_set", {}, kSystem},
    {"all_set", {"/t", "/h", "/a:/b", true}, then({"/t", "/h/.terminfo", "/a", "/b"})},
    {"empty_values_ignored", {"", "", "", true}, kSystem},
    {"empty_entries_stand_for_the_system_folder",
     {nullptr, nullptr, ":/a::/b:", true},
     then({"/etc/terminfo", "/a", "/etc/terminfo", "/b", "/etc/terminfo"})},
    {"another_users_rights", {"/t", "/h", "/a", false}, kSystem},
};

class SearchFolders : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(SearchFolders, AreCursesInItsOrder) {
  EXPECT_EQ(terminfo::searchFolders(GetParam().environment), GetParam().folders);
}

INSTANTIATE_TEST_SUITE_P(Environments, SearchFolders, ::testing::ValuesIn(kFolderCases),
                         test::PrintedName());

// A description whose cursor sequence names where it was found.
std::string describedAs(const std::string& where) {
  test::FixtureSource s;
  s.strings = {{10, where + "%p1%d"}};
  return test::compiled(s);
}

// The folders of a search case, under a temporary folder: terminfo (for
// TERMINFO), home (for HOME), a and b (for TERMINFO_DIRS).
struct Folders {
  fs::path root, terminfo, home, a, b;
  explicit Folders(const fs::path& at)
      : root(at), terminfo(at / "terminfo"), home(at / "home"), a(at / "a"), b(at / "b") {
    for (const fs::path& p : {terminfo, home, a, b}) fs::create_directories(p);
  }
};

struct SearchCase {
  const char* name;
  const char* type;
  // Places the descriptions and says the variables: TERMINFO, HOME,
  // TERMINFO_DIRS (relative to the folders' root), each null for unset.
  std::function<void(const Folders&)> place;
  std::optional<std::string> terminfo, home, dirs;
  // Where the description found says it is, or "" for none.
  const char* found;
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

void everywhere(const Folders& f) {
  test::placeDescription(f.terminfo, "pftest", describedAs("T"));
  test::placeDescription(f.home / ".terminfo", "pftest", describedAs("H"));
  test::placeDescription(f.a, "pftest", describedAs("A"));
  test::placeDescription(f.b, "pftest", describedAs("B"));
}

// Longer than any type curses takes.
const std::string kLongType(513, 'p');

const std::vector<SearchCase> kSearches = {
    {"terminfo_first", "pftest", everywhere, "terminfo", "home", "a:b", "T"},
    {"home_next", "pftest", everywhere, std::nullopt, "home", "a:b", "H"},
    {"then_the_first_dirs_entry", "pftest", everywhere, std::nullopt, std::nullopt, "a:b", "A"},
    {"a_dirs_entry_without_it_passed", "pftest",
     [](const Folders& f) { test::placeDescription(f.b, "pftest", describedAs("B")); },
     std::nullopt, std::nullopt, "a:b", "B"},
    {"an_empty_terminfo_ignored", "pftest", everywhere, "", "home", "a", "H"},
    // vt100 is in the system's list too, after the entry the empty one
    // stands for.
    {"an_empty_dirs_entry_then_one", "vt100",
     [](const Folders& f) { test::placeDescription(f.a, "vt100", describedAs("A")); }, std::nullopt,
     std::nullopt, ":a", "A"},
    {"a_damaged_file_passed_for_the_next", "pftest",
     [](const Folders& f) {
       test::placeDescription(f.terminfo, "pftest", describedAs("T").substr(0, 20));
       test::placeDescription(f.a, "pftest", describedAs("A"));
     },
     "terminfo", std::nullopt, "a", "A"},
    {"a_folder_not_a_file_passed", "pftest",
     [](const Folders& f) {
       fs::create_directories(f.terminfo / "p" / "pftest");
       test::placeDescription(f.a, "pftest", describedAs("A"));
     },
     "terminfo", std::nullopt, "a", "A"},
    // curses on this system reads the folder of the first character alone,
    // not one named by its code in hex.
    {"the_hex_folder_not_read", "pftest",
     [](const Folders& f) {
       fs::create_directories(f.terminfo / "70");
       std::string bytes = describedAs("X");
       test::placeDescription(f.root / "hex", "pftest", bytes);
       fs::rename(f.root / "hex" / "p" / "pftest", f.terminfo / "70" / "pftest");
     },
     "terminfo", std::nullopt, std::nullopt, ""},
    {"unknown_type", "pfnothing", everywhere, "terminfo", "home", "a:b", ""},
    // Types that would name another path, each with a description there.
    {"type_with_a_slash", "p/pftest",
     [](const Folders& f) { test::placeDescription(f.terminfo, "p/pftest", describedAs("S")); },
     "terminfo", std::nullopt, std::nullopt, ""},
    {"type_climbing_out", "../p/pftest",
     [](const Folders& f) { test::placeDescription(f.root, "pftest", describedAs("U")); },
     "terminfo", std::nullopt, std::nullopt, ""},
    {"type_dot_dot", "..", [](const Folders& f) { fs::create_directories(f.terminfo / "."); },
     "terminfo", std::nullopt, std::nullopt, ""},
    {"type_dot", ".", everywhere, "terminfo", std::nullopt, std::nullopt, ""},
    {"type_too_long", kLongType.c_str(), everywhere, "terminfo", std::nullopt, std::nullopt, ""},
    {"empty_type", "", everywhere, "terminfo", std::nullopt, std::nullopt, ""},
    {"type_with_a_colon", "pf:test",
     [](const Folders& f) { test::placeDescription(f.terminfo, "pf:test", describedAs("C")); },
     "terminfo", std::nullopt, std::nullopt, ""},
};

class Search : public ::testing::TestWithParam<SearchCase> {};

std::optional<std::string> under(const fs::path& root, const std::optional<std::string>& value) {
  if (!value || value->empty()) return value;
  // Each entry of a list, relative to the root.
  std::string out;
  size_t start = 0;
  while (true) {
    size_t colon = value->find(':', start);
    std::string entry = value->substr(start, colon - start);
    if (!entry.empty()) out += (root / entry).string();
    if (colon == std::string::npos) break;
    out += ':';
    start = colon + 1;
  }
  return out;
}

// The cursor sequence of the door's description of the type, or "" for
// none.
std::string doorFinds(const char* type) {
  if (!terminfo::load(type, STDERR_FILENO)) return "";
  std::string where = terminfo::bytes(terminfo::Str::cursorAddress, 0);
  terminfo::unload();
  return where;
}

TEST_P(Search, FindsWhatCursesFinds) {
  const SearchCase& c = GetParam();
  test::TempFolder temp;
  Folders folders(temp.path());
  c.place(folders);
  test::ScopedVariable terminfo("TERMINFO", under(folders.root, c.terminfo));
  test::ScopedVariable home("HOME", under(folders.root, c.home));
  test::ScopedVariable dirs("TERMINFO_DIRS", under(folders.root, c.dirs));
  std::string expected = *c.found == '\0' ? "" : std::string(c.found) + "0";
  EXPECT_EQ(doorFinds(c.type), expected);
  test::CursesDescription curses(c.type);
  EXPECT_EQ(curses.loaded() ? test::cursesBytes("cup", 1, 0, 0) : "", expected)
      << "the expectation is not curses' own";
}

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(kSearches), test::PrintedName());

TEST(Search, TheTypeIsTermsWhereNoneIsGiven) {
  test::TempFolder temp;
  Folders folders(temp.path());
  everywhere(folders);
  test::ScopedVariable terminfo("TERMINFO", folders.terminfo.string());
  const std::vector<std::optional<std::string>> terms = {std::nullopt, "", "pftest", "pfnothing"};
  for (const std::optional<std::string>& term : terms) {
    test::ScopedVariable variable("TERM", term);
    bool known = term == "pftest";
    EXPECT_EQ(doorFinds(nullptr), known ? "T0" : "") << term.value_or("(unset)");
    test::CursesDescription curses(nullptr);
    EXPECT_EQ(curses.loaded(), known) << term.value_or("(unset)");
  }
}

TEST(Search, IgnoresTheEnvironmentUnderAnotherUsersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "takes root, to run as another real user";
  test::TempFolder temp;
  Folders folders(temp.path());
  everywhere(folders);
  test::ScopedVariable terminfo("TERMINFO", folders.terminfo.string());
  test::ScopedVariable home("HOME", folders.home.string());
  test::ScopedVariable dirs("TERMINFO_DIRS", folders.a.string());
  ASSERT_NE(doorFinds("pftest"), "") << "the description is not found at all";
  // A child whose real user is another than its effective one (root), as
  // in a set-user-ID program: it exits 0 where neither the door nor curses
  // finds the description, 1 where the door does, 2 where curses does.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setresuid(65534, 0, 0) != 0) ::_exit(3);
    if (doorFinds("pftest") != "") ::_exit(1);
    test::CursesDescription curses("pftest");
    ::_exit(curses.loaded() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pf
