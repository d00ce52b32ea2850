// SPDX-License-Identifier: MIT
// Rewrites that someone who can write the play folder tries to turn
// elsewhere: folders and links swapped while the rewrite runs, and links of
// other users on the way to the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "files/rewrite_test_hook.h"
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
using test::entriesOf;
using test::TempFolder;

std::string parentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// Puts a symbolic link to `to` in the place of `name` in one step, as an
// attacker would, whatever `name` is now.
void replaceWithLink(const std::string& to, const std::string& name) {
  fs::create_symlink(to, name + ".swap");
  ASSERT_EQ(std::rename((name + ".swap").c_str(), name.c_str()), 0) << name;
}

// The swaps a test makes while a rewrite is stopped at its stages: each
// once, in order.
struct Swap {
  RewriteStage at;
  std::function<void()> act;
};
std::vector<Swap> swapsLeft;

// Sets the rewrite's hook for one test and clears it at the end.
struct SwapDuringRewrite {
  SwapDuringRewrite(RewriteStage stage, std::function<void()> swap)
      : SwapDuringRewrite({{stage, std::move(swap)}}) {}
  explicit SwapDuringRewrite(std::vector<Swap> inOrder) {
    swapsLeft = std::move(inOrder);
    rewriteTestHook = [](RewriteStage reached) {
      if (swapsLeft.empty() || swapsLeft.front().at != reached) return;
      std::function<void()> act = std::move(swapsLeft.front().act);
      swapsLeft.erase(swapsLeft.begin());
      act();
    };
  }
  ~SwapDuringRewrite() {
    rewriteTestHook = nullptr;
    swapsLeft.clear();
  }
};

struct RaceCase {
  const char* what;
  std::string name;              // the name the game rewrites
  std::function<void()> layOut;  // the play folder before the rewrite
  std::function<void()> swap;    // what the attacker does meanwhile
  std::string checkedFile;       // where the file checked is, after the swap
};

struct StagedRace {
  RaceCase race;
  RewriteStage stage;
};

void PrintTo(const StagedRace& c, std::ostream* out) {
  *out << c.race.what
       << (c.stage == RewriteStage::checked ? " after the check" : " before the rename");
}

class RewriteRace : public ::testing::TestWithParam<StagedRace> {};

// Whatever is swapped once the rewrite has checked its way, the new content
// goes to the file that was checked, with that file's permission bits, and
// nothing is written in the folder the attacker pointed to.
TEST_P(RewriteRace, WritesOnlyWhereItChecked) {
  const RaceCase& c = GetParam().race;
  TempFolder folder;
  fs::create_directory("outside");
  folder.write("outside/TP", "victim\r\n");
  ::chmod("outside/TP", 0666);
  c.layOut();
  {
    SwapDuringRewrite during(GetParam().stage, c.swap);
    test::rewriteLines(c.name, {"new"});
  }
  EXPECT_EQ(folder.read("outside/TP"), "victim\r\n");
  EXPECT_EQ(entriesOf("outside"), std::vector<std::string>{"TP"});
  EXPECT_EQ(folder.read(c.checkedFile), "new\r\n");
  struct stat st;
  ASSERT_EQ(::stat(c.checkedFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode of the file replaced";
  EXPECT_EQ(entriesOf(parentOf(c.checkedFile)), std::vector<std::string>{"TP"});
}

void storeWithTable() {
  fs::create_directory("store");
  std::FILE* out = std::fopen("store/TP", "w");
  std::fputs("old\r\n", out);
  std::fclose(out);
  ::chmod("store/TP", 0640);
}

// "TP" a link to the table in "store".
void linkedTable() {
  storeWithTable();
  fs::create_symlink("store/TP", "TP");
}

// The attacker moves "store" away and puts a link to "outside" in its place.
void swapStore() {
  fs::rename("store", "moved");
  fs::create_symlink("outside", "store");
}

const RaceCase kRaces[] = {
    {"a folder on the link's way swapped for a link elsewhere", "TP", linkedTable, swapStore,
     "moved/TP"},
    {"a link on the way turned elsewhere", "TP",
     [] {
       storeWithTable();
       fs::create_symlink("store", "via");
       fs::create_symlink("via/TP", "TP");
     },
     [] { replaceWithLink("outside", "via"); }, "store/TP"},
    {"the folder of the name swapped for a link elsewhere", "store/TP", storeWithTable, swapStore,
     "moved/TP"},
    {"the link of the name turned elsewhere", "TP", linkedTable,
     [] { replaceWithLink("outside/TP", "TP"); }, "store/TP"},
};

std::vector<StagedRace> stagedRaces() {
  std::vector<StagedRace> all;
  for (RewriteStage stage : {RewriteStage::checked, RewriteStage::replacing})
    for (const RaceCase& race : kRaces) all.push_back({race, stage});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Swaps, RewriteRace, ::testing::ValuesIn(stagedRaces()),
                         test::PrintedName());

// A link to a folder, on the way a link of the name leads, is followed as a
// link to a file is: only when it belongs to the player, to root or to the
// owner of the folder it leads to.
struct FolderLinkCase {
  const char* what;
  uid_t linkOwner;    // of "store", a link to the folder "real"
  uid_t folderOwner;  // of "real"
  bool followed;
};

constexpr uid_t kNobody = 65534;  // the player of asOrdinaryUser

void PrintTo(const FolderLinkCase& c, std::ostream* out) { *out << c.what; }

class FolderLinkOnTheWay : public ::testing::TestWithParam<FolderLinkCase> {};

TEST_P(FolderLinkOnTheWay, IsFollowedOnlyByTheRuleForLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const FolderLinkCase& c = GetParam();
  TempFolder folder;
  // Everything here is the player's to write, so only the links decide.
  fs::create_directory("real");
  folder.write("real/TP", "old\r\n");
  ASSERT_EQ(::chmod("real", 0777), 0);
  ASSERT_EQ(::chmod("real/TP", 0666), 0);
  ASSERT_EQ(::chown("real", c.folderOwner, c.folderOwner), 0);
  fs::create_symlink("real", "store");
  ASSERT_EQ(::lchown("store", c.linkOwner, c.linkOwner), 0);
  fs::create_symlink("store/TP", "TP");
  ASSERT_EQ(::lchown("TP", kNobody, kNobody), 0);
  // The rules are those for a player who is not root.
  test::asOrdinaryUser(folder, [&] {
    RuntimeError error{0, ""};
    try {
      test::rewriteLines("TP", {"new"});
    } catch (const RuntimeError& e) {
      error = e;
    }
    if (c.followed) {
      EXPECT_EQ(error.code, 0) << error.report();
      EXPECT_EQ(folder.read("real/TP"), "new\r\n");
    } else {
      EXPECT_EQ(error.report(), "Runtime error 005 at open of file \"TP\".");
      EXPECT_EQ(folder.read("real/TP"), "old\r\n");
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLinkOnTheWay,
    ::testing::Values(FolderLinkCase{"another_users_link_to_the_players_folder", test::kOtherUser,
                                     kNobody, false},
                      FolderLinkCase{"another_users_link_to_a_third_users_folder", test::kOtherUser,
                                     test::kThirdUser, false},
                      FolderLinkCase{"a_users_link_to_that_users_folder", test::kOtherUser,
                                     test::kOtherUser, true},
                      FolderLinkCase{"roots_link_to_the_players_folder", 0, kNobody, true},
                      FolderLinkCase{"the_players_link_to_another_users_folder", kNobody,
                                     test::kOtherUser, true}),
    test::PrintedName());

// The game's read-modify-writes, in a play folder that someone else can
// write, while that someone swaps the file's name once the lock is held:
// what is read is the file that was locked, and what is written replaces
// that file or nothing.
struct LockedRewriteCase {
  const char* what;
  const char* file;                          // the game's file, as it is before
  const char* content;                       //
  std::function<void(test::SimGame&)> play;  // the game's read-modify-write
  const char* rewritten;                     // the file afterwards
};

void PrintTo(const LockedRewriteCase& c, std::ostream* out) { *out << c.what; }

const LockedRewriteCase kLockedRewrites[] = {
    {"an addition to the dictionary", "dictiona", "apple\r\nberry\r\n",
     [](test::SimGame& g) { addWord(g.game, "zebra"); }, "apple\r\nberry\r\nzebra\r\n"},
    {"an entry into the top ten", "TP", "ACES\r\n300\r\nBEES\r\n250\r\n",
     [](test::SimGame& g) {
       g.game.state.winningTeam = 1;
       g.game.state.teams[1].name = "NEWBIE";
       g.game.state.teams[1].score = 275;
       enterTopTen(g.game);
     },
     "ACES\r\n300\r\nNEWBIE\r\n275\r\nBEES\r\n250\r\n"
     "\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n"},
};

// The player's own file, which nobody else may read.
constexpr char kPrivate[] = "HIDDEN\r\n999\r\n";

class LockedRewrite : public ::testing::TestWithParam<LockedRewriteCase> {};

// The name is swapped for a link to the player's private file while the
// lock is held, and the file is put back before the rewrite looks for it:
// nothing of the private file is read, so nothing of it is written into the
// folder.
TEST_P(LockedRewrite, ReadsTheFileItLockedNotWhatTheNameLeadsToLater) {
  const LockedRewriteCase& c = GetParam();
  TempFolder folder;
  fs::create_directory("private");
  folder.write("private/notes", kPrivate);
  ::chmod("private/notes", 0600);
  folder.write(c.file, c.content);
  const std::string name = c.file, aside = name + ".aside", link = name + ".link";
  fs::create_symlink("private/notes", link);
  test::SimGame g(PacingProfile::quick);
  {
    SwapDuringRewrite during(
        {{RewriteStage::locked,
          [&] {
            ASSERT_EQ(std::rename(name.c_str(), aside.c_str()), 0);
            ASSERT_EQ(std::rename(link.c_str(), name.c_str()), 0);
          }},
         {RewriteStage::finding, [&] { ASSERT_EQ(std::rename(aside.c_str(), name.c_str()), 0); }}});
    EXPECT_EQ(test::exitStatusOf([&] { c.play(g); }), -1);
  }
  EXPECT_EQ(folder.read(c.file), c.rewritten);
  EXPECT_EQ(folder.read("private/notes"), kPrivate);
  EXPECT_EQ(entriesOf("."), (std::vector<std::string>{c.file, "private"}));
}

// The name is given to another file while the lock is held: the rewrite
// reads the file it locked and, since that is no longer the file it would
// replace, ends with error 5 at its open, leaving both files as they were.
TEST_P(LockedRewrite, RefusesToReplaceAFileItDidNotLock) {
  const LockedRewriteCase& c = GetParam();
  TempFolder folder;
  folder.write(c.file, c.content);
  folder.write("other", kPrivate);
  const std::string name = c.file;
  test::SimGame g(PacingProfile::quick);
  {
    SwapDuringRewrite during(RewriteStage::locked, [&] {
      ASSERT_EQ(std::rename(name.c_str(), "locked"), 0);
      ASSERT_EQ(std::rename("other", name.c_str()), 0);
    });
    int status = -1;
    try {
      c.play(g);
    } catch (const RuntimeError& error) {
      status = error.code;
      EXPECT_EQ(error.report(), "Runtime error 005 at open of file \"" + name + "\".");
    }
    EXPECT_EQ(status, ioerror::kAccessDenied);
  }
  EXPECT_EQ(folder.read(c.file), kPrivate);
  EXPECT_EQ(folder.read("locked"), c.content);
  EXPECT_EQ(entriesOf("."), (std::vector<std::string>{c.file, "locked"}));
}

INSTANTIATE_TEST_SUITE_P(Games, LockedRewrite, ::testing::ValuesIn(kLockedRewrites),
                         test::PrintedName());

}  // namespace
}  // namespace pf
