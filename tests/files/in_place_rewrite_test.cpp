// SPDX-License-Identifier: MIT
// Rewrites that cannot put a new file in the old one's place: a file with
// several hard links, and a writable file in a folder where the player can
// make no file (a shared folder set up by an administrator). Such a file is
// written over in place; one that does not belong to its folder's owner is
// not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "files/runtime_error.h"
#include "game/dictionary.h"
#include "game/top_ten.h"
#include "support/case_name.h"
#include "support/folder_entries.h"
#include "support/ordinary_user.h"
#include "support/sim_game.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

struct InPlaceCase {
  const char* what;
  bool secondLink;      // "shared/TP" has a second name, "shared/copy"
  bool folderWritable;  // the player may make files in "shared"
  bool othersFile;      // "shared/TP" belongs to another user (needs root)
  const char* outcome;  // "in place", "replaced" (a new file) or "refused"
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.what; }

class InPlaceRewrite : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceRewrite, KeepsTheFileItselfWhereNoNewFileCanTakeItsPlace) {
  const InPlaceCase& c = GetParam();
  if (c.othersFile && ::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempFolder folder;
  // The player is user nobody when the tests run as root (root ignores a
  // folder's permission bits), else the user running them.
  auto layOut = [&] {
    fs::create_directory("shared");
    folder.write("shared/TP", "old\r\n");
    ASSERT_EQ(::chmod("shared/TP", 0666), 0);
    if (c.secondLink) fs::create_hard_link("shared/TP", "shared/copy");
  };
  if (c.othersFile) {
    // Laid out by root for the player: the folder the player's, the file
    // another user's.
    layOut();
    ASSERT_EQ(::chown("shared", 65534, 65534), 0);
    ASSERT_EQ(::chown("shared/TP", test::kOtherUser, test::kOtherUser), 0);
  }
  test::asOrdinaryUser(folder, [&] {
    if (!c.othersFile) layOut();
    if (!c.folderWritable) {
      ASSERT_EQ(::chmod("shared", 0555), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat("shared/TP", &before), 0);
    const std::vector<std::string> entries = test::entriesOf("shared");
    std::optional<RuntimeError> error;
    try {
      test::rewriteLines("shared/TP", {"new", std::string(100000, 'n')});
    } catch (const RuntimeError& e) {
      error = e;
    }
    const std::string newContent = "new\r\n" + std::string(100000, 'n') + "\r\n";
    struct stat after;
    ASSERT_EQ(::stat("shared/TP", &after), 0);
    EXPECT_EQ(test::entriesOf("shared"), entries) << "no temporary file is left";
    const std::string outcome = c.outcome;
    if (outcome == "refused") {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->report(), "Runtime error 005 at open of file \"shared/TP\".");
      EXPECT_EQ(folder.read("shared/TP"), "old\r\n");
    } else {
      EXPECT_FALSE(error) << error->report();
      EXPECT_TRUE(folder.read("shared/TP") == newContent);
      EXPECT_EQ(after.st_ino == before.st_ino, outcome == "in place");
      EXPECT_EQ(after.st_mode & 07777, 0666u);
      if (c.secondLink) {
        EXPECT_EQ(folder.read("shared/copy") == newContent, outcome == "in place");
        EXPECT_EQ(after.st_nlink, outcome == "in place" ? 2u : 1u);
      }
    }
    ::chmod("shared", 0755);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InPlaceRewrite,
    ::testing::Values(
        InPlaceCase{"a file in a folder the player cannot write", false, false, false, "in place"},
        InPlaceCase{"a file with two links", true, true, false, "in place"},
        InPlaceCase{"a file with two links in a folder the player cannot write", true, false, false,
                    "in place"},
        InPlaceCase{"a file of one link in the players folder", false, true, false, "replaced"},
        InPlaceCase{"another users file in a folder the player cannot write", false, false, true,
                    "refused"},
        InPlaceCase{"another users file with two links", true, true, true, "replaced"}),
    test::PrintedName());

// A game in a shared folder that the player may not write, whose "TP" and
// "dictiona" the player may: the end of the game and an addition write them.
TEST(InPlaceRewriteInAGame, TheTableAndTheDictionaryOfASharedFolderAreWritten) {
  TempFolder folder;
  test::asOrdinaryUser(folder, [&] {
    fs::create_directory("shared");
    folder.write("shared/TP", "OLD\r\n1\r\n");
    folder.write("shared/dictiona", "apple\r\n");
    for (const char* name : {"shared/TP", "shared/dictiona"}) ::chmod(name, 0666);
    ::chmod("shared", 0555);
    fs::current_path("shared");
    test::SimGame g(PacingProfile::quick);
    g.game.state.winningTeam = 2;
    g.game.state.teams[2].name = "SHARED";
    g.game.state.teams[2].score = 50;
    enterTopTen(g.game);
    addWord(g.game, "zebra");
    EXPECT_EQ(folder.read("shared/TP").rfind("SHARED\r\n50\r\nOLD\r\n1\r\n", 0), 0u);
    EXPECT_EQ(folder.read("shared/dictiona"), "apple\r\nzebra\r\n");
    fs::current_path(folder.path());
    ::chmod("shared", 0755);
  });
}

}  // namespace
}  // namespace pf
