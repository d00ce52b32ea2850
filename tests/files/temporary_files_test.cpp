// SPDX-License-Identifier: MIT
#include "files/temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "files/play_folder.h"
#include "support/case_name.h"
#include "support/folder_entries.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::entriesOf;
using test::TempFolder;

// Each call asks for an id afresh, so two names built from it need not carry the same number.
std::string dead() { return std::to_string(test::goneProcess()); }
std::string alive() { return std::to_string(::getppid()); }  // the test runner's parent
// This process is running, yet a temporary with its id counts as left over: the case using it
// expects removal, so a check for a live process alone would not do.
std::string mine() { return std::to_string(::getpid()); }

struct LeftoverCase {
  const char* what;
  std::string entry;
  bool removed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LeftoverCase.
void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.what; }

// The ids are put into the names at run time. If the gone process were 4711, ".TP.new.4711" would
// have to go, while ".TP.new.4711x" would have to stay because the id must end the name.
std::vector<LeftoverCase> leftoverCases() {
  return {
      {"a temporary of a writer that is gone", ".TP.new." + dead(), true},
      {"one in another letter case", ".tp.new." + dead(), true},
      {"one of an earlier process with this one's id", ".TP.new." + mine(), true},
      {"one of a writer that still runs", ".TP.new." + alive(), false},
      {"an older version's copy of a writer that is gone", ".setup-" + dead() + "-TP", true},
      {"an older version's copy of a writer that still runs", ".setup-" + alive() + "-TP", false},
      {"an older version's copy of a file not asked for", ".setup-" + dead() + "-notes", false},
      {"a temporary of a file not asked for", ".notes.new." + dead(), false},
      {"a name with more after the id", ".TP.new." + dead() + "x", false},
      {"a name without an id", ".TP.new.", false},
      {"a name whose id is not a number", ".setup-x-TP", false},
      {"the file itself", "TP", false},
  };
}

class LeftoverTemporaries : public ::testing::TestWithParam<LeftoverCase> {};

// The one sweep, as the rewrite of a file and the set-up of the player's
// folder both run it.
TEST_P(LeftoverTemporaries, AreRemovedOnlyWhenTheirWriterIsGone) {
  const LeftoverCase& c = GetParam();
  TempFolder folder;
  // The content is the same in every case, even for "TP" itself, so only the name can decide what
  // is removed.
  folder.write(c.entry, "half a fi");
  // A file asked for by its own name must survive each sweep.
  folder.write("WORDS", "");
  UniqueFd opened(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  removeLeftoverTemporaries(opened.get(), {"TP", "WORDS"});
  std::vector<std::string> left = {"WORDS"};
  // The comparison depends on order: every entry that stays begins with '.' or 'T', which sort
  // before the 'W' of "WORDS", so it goes in front.
  if (!c.removed) left.insert(left.begin(), c.entry);
  EXPECT_EQ(entriesOf("."), left);
}

INSTANTIATE_TEST_SUITE_P(Names, LeftoverTemporaries, ::testing::ValuesIn(leftoverCases()),
                         test::PrintedName());

// The rewrite of a file and the set-up of the player's folder write their
// temporaries under one name, so each sweeps what the other left.
TEST(LeftoverTemporaries, OfEitherWriterAreSweptByTheOther) {
  TempFolder folder;
  folder.write("TP", "old\r\n");
  folder.write(".TP.new." + dead(), "half");
  // Both forms of name are laid out, and the one rewrite below has to clear them along with its
  // own temporary.
  folder.write(".setup-" + dead() + "-TP", "half");
  test::rewriteLines("TP", {"new"});
  EXPECT_EQ(entriesOf("."), std::vector<std::string>{"TP"});

  ::mkdir("installed", 0700);
  folder.write("installed/WORDS", "words\r\n");
  ::mkdir("play", 0700);
  // "play" holds only this leftover and no "WORDS" yet, so the set-up has to both sweep and copy.
  folder.write("play/.WORDS.new." + dead(), "half");
  setUpPlayerFolder((folder.path() / "play").string(), (folder.path() / "installed").string(),
                    {"WORDS"});
  EXPECT_EQ(entriesOf("play"), std::vector<std::string>{"WORDS"});
  EXPECT_EQ(folder.read("play/WORDS"), "words\r\n");
}

}  // namespace
}  // namespace pf
