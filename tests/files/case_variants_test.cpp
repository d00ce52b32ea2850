// SPDX-License-Identifier: MIT
// A folder holding one file's name in several letter cases ("TP" and "tp"):
// a name asked exactly as a file is called picks that file, any other case
// the first of them in byte order, alike for every read, rewrite and lock,
// in a folder that can be listed and in one that cannot; and the game's two
// requests for its table, "TP" and "tp", open one file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fault/file_helpers.h"
#include "files/rewrite_lock.h"
#include "game/data_files.h"
#include "game/dictionary.h"
#include "game/top_ten.h"
#include "support/case_name.h"
#include "support/ordinary_user.h"
#include "support/sim_game.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
using test::lockedByOthers;
using test::readAllLines;
using test::rewriteLines;
using test::TempFolder;

struct VariantCase {
  const char* what;
  std::vector<std::string> present;  // the names in the folder, each holding its own name
  std::vector<std::pair<std::string, std::string>> picks;  // a name asked, and the file it picks
  bool unlisted;  // the folder cannot be listed (mode 0300)
};

void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.what; }

class CaseVariants : public ::testing::TestWithParam<VariantCase> {};

// A file with exactly the name asked for is the one used; a name that no
// file carries exactly picks the first of its variants in byte order. The
// read, the lock and the rewrite of one name agree, and leave every other
// file as it was.
TEST_P(CaseVariants, EveryReadRewriteAndLockOfANamePicksOneFile) {
  const VariantCase& c = GetParam();
  TempFolder folder;
  test::asOrdinaryUser(folder, [&] {
    fs::create_directory("play");
    for (const std::string& name : c.present) folder.write("play/" + name, name + "\r\n");
    if (c.unlisted) ::chmod("play", 0300);
    for (const auto& [asked, picked] : c.picks) {
      const std::string name = "play/" + asked;
      std::map<std::string, std::string> before;
      for (const std::string& other : c.present) before[other] = folder.read("play/" + other);
      EXPECT_EQ(readAllLines(name).at(0), picked) << "read as " << asked;
      {
        RewriteLock lock(name);
        for (const std::string& other : c.present)
          EXPECT_EQ(lockedByOthers("play/" + other), other == picked)
              << "locked as " << asked << ": " << other;
        rewriteLines(name, {picked, asked});
      }
      for (const std::string& other : c.present) {
        EXPECT_EQ(folder.read("play/" + other),
                  other == picked ? picked + "\r\n" + asked + "\r\n" : before[other])
            << "rewritten as " << asked << ": " << other;
      }
    }
    ::chmod("play", 0700);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseVariants,
    ::testing::Values(VariantCase{"upper and lower case",
                                  {"TP", "tp"},
                                  {{"TP", "TP"}, {"tp", "tp"}, {"Tp", "TP"}, {"tP", "TP"}},
                                  false},
                      VariantCase{"lower and mixed case",
                                  {"tp", "tP"},
                                  {{"TP", "tP"}, {"tp", "tp"}, {"Tp", "tP"}, {"tP", "tP"}},
                                  false},
                      VariantCase{"two mixed cases",
                                  {"tP", "Tp"},
                                  {{"TP", "Tp"}, {"tp", "Tp"}, {"Tp", "Tp"}, {"tP", "tP"}},
                                  false},
                      VariantCase{"every case",
                                  {"tp", "tP", "Tp", "TP"},
                                  {{"TP", "TP"}, {"tp", "tp"}, {"Tp", "Tp"}, {"tP", "tP"}},
                                  false},
                      VariantCase{"upper and lower case where the folder cannot be listed",
                                  {"TP", "tp"},
                                  {{"TP", "TP"}, {"tp", "tp"}, {"Tp", "TP"}, {"tP", "TP"}},
                                  true},
                      VariantCase{"lower and mixed case where the folder cannot be listed",
                                  {"tp", "tP"},
                                  {{"TP", "tP"}, {"tp", "tp"}, {"Tp", "tP"}, {"tP", "tP"}},
                                  true},
                      VariantCase{"two mixed cases where the folder cannot be listed",
                                  {"tP", "Tp"},
                                  {{"TP", "Tp"}, {"tp", "Tp"}, {"Tp", "Tp"}, {"tP", "tP"}},
                                  true}),
    test::PrintedName());

struct TableCase {
  const char* what;
  std::vector<std::string> present;  // the spellings in the folder, each a table of its name
  std::string table;                 // the one both requests open
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.what; }

class CaseVariantsInAGame : public ::testing::TestWithParam<TableCase> {};

// The round's top-ten command asks for "tp", the end of a game for "TP":
// whichever spellings the folder holds, the command shows the table the
// game's end wrote, and every other spelling is left alone.
TEST_P(CaseVariantsInAGame, TheRoundsTableIsTheOneTheEndOfTheGameWrote) {
  const TableCase& c = GetParam();
  TempFolder folder;
  for (const std::string& name : c.present) folder.write(name, name + "\r\n100\r\n");
  test::SimGame g(PacingProfile::quick);
  g.game.state.winningTeam = 1;
  g.game.state.teams[1].name = "WINNERS";
  g.game.state.teams[1].score = 200;
  enterTopTen(g.game);
  g.sim.type("\r");
  showTopTen(g.game, kTopTenCommandFile);
  const Screen& shown = g.sim.lastFrame();  // as the table waited for Enter
  EXPECT_EQ(shown.rowText(10, 25, 45).substr(0, 8), " WINNERS") << shown.picture();
  EXPECT_EQ(shown.rowText(11, 25, 45).substr(0, 1 + c.table.size()), " " + c.table)
      << shown.picture();
  for (const std::string& name : c.present) {
    if (name != c.table) {
      EXPECT_EQ(folder.read(name), name + "\r\n100\r\n") << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CaseVariantsInAGame,
                         ::testing::Values(TableCase{"upper and lower case", {"TP", "tp"}, "TP"},
                                           TableCase{"lower case alone", {"tp"}, "tp"},
                                           TableCase{"lower and mixed case", {"tp", "tP"}, "tP"},
                                           TableCase{"every case", {"tp", "tP", "Tp", "TP"}, "TP"}),
                         test::PrintedName());

// With "dictiona" beside "DICTIONA", the game's own name picks its file:
// every lookup and addition uses "dictiona", and "DICTIONA" is left alone.
TEST(DictionaryCaseVariants, TheFileNamedExactlyIsLookedUpAndAddedTo) {
  TempFolder folder;
  folder.write("DICTIONA", "upper\r\n");
  folder.write("dictiona", "lower\r\n");
  test::SimGame g(PacingProfile::quick);
  EXPECT_TRUE(dictionaryHolds(g.game, "lower"));
  EXPECT_FALSE(dictionaryHolds(g.game, "upper"));
  addWord(g.game, "zebra");
  EXPECT_EQ(folder.read("dictiona"), "lower\r\nzebra\r\n");
  EXPECT_EQ(folder.read("DICTIONA"), "upper\r\n");
}

}  // namespace
}  // namespace pf
