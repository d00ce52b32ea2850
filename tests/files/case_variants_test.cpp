// SPDX-License-Identifier: MIT
// A folder holding one file's name in two letter cases ("TP" and "tp"): every
// read, rewrite and lock of that name, in whichever case it is asked, picks
// the same file, in a folder that can be listed and in one that cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "files/rewrite_lock.h"
#include "game/data_files.h"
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
  std::string picked;                // the one every case of the name picks
  bool unlisted;                     // the folder cannot be listed (mode 0300)
};

void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.what; }

class CaseVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(CaseVariants, EveryReadRewriteAndLockPicksTheSameFile) {
  const VariantCase& c = GetParam();
  TempFolder folder;
  test::asOrdinaryUser(folder, [&] {
    fs::create_directory("play");
    for (const std::string& name : c.present) folder.write("play/" + name, name + "\r\n");
    if (c.unlisted) ::chmod("play", 0300);
    for (const char* asked : {"TP", "tp", "Tp", "tP"}) {
      const std::string name = std::string("play/") + asked;
      EXPECT_EQ(readAllLines(name).at(0), c.picked) << "read as " << asked;
      {
        RewriteLock lock(name);
        for (const std::string& other : c.present)
          EXPECT_EQ(lockedByOthers("play/" + other), other == c.picked)
              << "locked as " << asked << ": " << other;
        rewriteLines(name, {c.picked, asked});
      }
      EXPECT_EQ(folder.read("play/" + c.picked), c.picked + "\r\n" + asked + "\r\n");
      for (const std::string& other : c.present) {
        if (other == c.picked) continue;
        EXPECT_EQ(folder.read("play/" + other), other + "\r\n") << other;
      }
    }
    ::chmod("play", 0700);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseVariants,
    ::testing::Values(
        VariantCase{"upper and lower case", {"TP", "tp"}, "TP", false},
        VariantCase{"lower and mixed case", {"tp", "tP"}, "tP", false},
        VariantCase{"every case", {"tp", "tP", "Tp", "TP"}, "TP", false},
        VariantCase{
            "upper and lower case where the folder cannot be listed", {"TP", "tp"}, "TP", true},
        VariantCase{
            "lower and mixed case where the folder cannot be listed", {"tp", "tP"}, "tP", true}),
    test::PrintedName());

// The round's top-ten command asks for "tp", the end of a game for "TP":
// with both in the folder, the command shows the table the game's end wrote.
TEST(CaseVariantsInAGame, TheRoundsTableIsTheOneTheEndOfTheGameWrote) {
  TempFolder folder;
  folder.write("TP", "UPPER\r\n100\r\n");
  folder.write("tp", "LOWER\r\n100\r\n");
  test::SimGame g(PacingProfile::quick);
  g.game.state.winningTeam = 1;
  g.game.state.teams[1].name = "WINNERS";
  g.game.state.teams[1].score = 200;
  enterTopTen(g.game);
  g.sim.type("\r");
  showTopTen(g.game, kTopTenCommandFile);
  const Screen& shown = g.sim.lastFrame();  // as the table waited for Enter
  EXPECT_EQ(shown.rowText(10, 25, 45).substr(0, 8), " WINNERS") << shown.picture();
  EXPECT_EQ(shown.rowText(11, 25, 45).substr(0, 6), " UPPER") << shown.picture();
  EXPECT_EQ(folder.read("tp"), "LOWER\r\n100\r\n");
}

}  // namespace
}  // namespace pf
