// SPDX-License-Identifier: MIT
#include "files/play_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fault/file_helpers.h"
#include "support/folder_entries.h"
#include "support/ordinary_user.h"
#include "support/sim_game.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
using test::entriesOf;
using test::goneProcess;
using test::TempFolder;

const std::vector<std::string> kGameFiles = {"dictiona", "WORDS", "TP"};

TEST(PlayerFolder, FollowsXdgDataHomeOrHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string folder;
  };
  const Case cases[] = {
      {"/data", "/home/ann", "/data/pentaflash"},
      {nullptr, "/home/ann", "/home/ann/.local/share/pentaflash"},
      {"", "/home/ann", "/home/ann/.local/share/pentaflash"},
      // A relative XDG_DATA_HOME is not to be used.
      {"data", "/home/ann", "/home/ann/.local/share/pentaflash"},
      {"/data", nullptr, "/data/pentaflash"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {nullptr, "home", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playerFolder(c.xdg, c.home), c.folder)
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)")
        << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

TEST(PlayFolderChoice, TheCurrentFolderWhenItHoldsAnyOfTheFilesInAnyCase) {
  for (const char* name : {"dictiona", "WORDS", "TP", "tp", "Dictiona", "words"}) {
    TempFolder folder;
    folder.write(name, "");
    PlayFolderChoice choice = choosePlayFolder(kGameFiles, "/data", "/home/ann");
    EXPECT_TRUE(choice.current) << name;
    EXPECT_EQ(choice.folder, ".") << name;
  }
}

TEST(PlayFolderChoice, ThePlayersFolderWhenTheCurrentOneHoldsNoneOfThem) {
  TempFolder folder;
  folder.write("readme.txt", "");  // another program's file
  folder.write("TP.bak", "");
  PlayFolderChoice choice = choosePlayFolder(kGameFiles, nullptr, "/home/ann");
  EXPECT_FALSE(choice.current);
  EXPECT_EQ(choice.folder, "/home/ann/.local/share/pentaflash");
  EXPECT_TRUE(choosePlayFolder({"readme.txt"}, nullptr, "/home/ann").current);
}

class PlayerFolderSetUp : public ::testing::Test {
 protected:
  PlayerFolderSetUp() {
    fs::create_directory(here_.path() / "installed");
    for (const char* name : {"dictiona", "WORDS", "TP"})
      here_.write(std::string("installed/") + name, std::string("installed ") + name + "\r\n");
  }
  std::string read(const std::string& path) const { return here_.read(path); }
  void setUp() {
    setUpPlayerFolder(player_.string(), (here_.path() / "installed").string(), kGameFiles);
  }

  TempFolder here_;
  fs::path player_ = here_.path() / "home/.local/share/pentaflash";
};

TEST_F(PlayerFolderSetUp, MakesThePrivateFolderAndCopiesTheInstalledFiles) {
  setUp();
  for (const char* name : {"dictiona", "WORDS", "TP"})
    EXPECT_EQ(read("home/.local/share/pentaflash/" + std::string(name)),
              std::string("installed ") + name + "\r\n");
  struct stat st;
  ASSERT_EQ(::stat(player_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(player_), fs::directory_iterator()), 3);
}

TEST_F(PlayerFolderSetUp, NeverReplacesAFileAlreadyThereInAnyLetterCase) {
  fs::create_directories(player_);
  here_.write("home/.local/share/pentaflash/TP", "ANN\r\n90\r\n");
  here_.write("home/.local/share/pentaflash/Dictiona", "hands\r\n");
  setUp();
  setUp();  // and not on the next run either
  EXPECT_EQ(read("home/.local/share/pentaflash/TP"), "ANN\r\n90\r\n");
  EXPECT_EQ(read("home/.local/share/pentaflash/Dictiona"), "hands\r\n");
  EXPECT_FALSE(fs::exists(player_ / "dictiona"));
  EXPECT_EQ(read("home/.local/share/pentaflash/WORDS"), "installed WORDS\r\n");
}

TEST_F(PlayerFolderSetUp, CopiesAgainAFileThePlayerRemoved) {
  setUp();
  fs::remove(player_ / "WORDS");
  here_.write("home/.local/share/pentaflash/TP", "BOB\r\n5\r\n");
  setUp();
  EXPECT_EQ(read("home/.local/share/pentaflash/WORDS"), "installed WORDS\r\n");
  EXPECT_EQ(read("home/.local/share/pentaflash/TP"), "BOB\r\n5\r\n");
}

TEST_F(PlayerFolderSetUp, SkipsAFileMissingFromTheInstalledOnes) {
  fs::remove(here_.path() / "installed/WORDS");
  setUp();
  EXPECT_FALSE(fs::exists(player_ / "WORDS"));
  EXPECT_TRUE(fs::exists(player_ / "TP"));
}

TEST_F(PlayerFolderSetUp, AFolderThatCannotBeMadeIsReportedWithItsName) {
  here_.write("home", "a file where the home folder should be");
  try {
    setUp();
    FAIL() << "no error";
  } catch (const PlayFolderError& error) {
    EXPECT_NE(std::string(error.what()).find((here_.path() / "home").string()), std::string::npos)
        << error.what();
  }
}

TEST_F(PlayerFolderSetUp, RemovesWhatACopyCutOffByAnEarlierRunLeft) {
  fs::create_directories(player_);
  std::string dead = ".setup-" + std::to_string(goneProcess()) + "-";
  std::string alive = ".setup-" + std::to_string(::getppid()) + "-";
  here_.write("home/.local/share/pentaflash/" + dead + "dictiona", "instal");
  here_.write("home/.local/share/pentaflash/" + dead + "TP", "");
  // A copy that a running program is making, and a file of the player's
  // that only looks like one.
  here_.write("home/.local/share/pentaflash/" + alive + "WORDS", "installed W");
  here_.write("home/.local/share/pentaflash/" + dead + "notes", "mine");
  setUp();
  // The listing comes sorted; the two process ids decide where their
  // names stand.
  std::vector<std::string> kept = {alive + "WORDS", dead + "notes", "TP", "WORDS", "dictiona"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entriesOf(player_), kept);
  EXPECT_EQ(read("home/.local/share/pentaflash/dictiona"), "installed dictiona\r\n");
}

// Under a limit on the size of files, with the signal ignored as the
// programs ignore it: the copy that does not fit is reported, and neither
// it nor its temporary file is left.
TEST_F(PlayerFolderSetUp, ACopyCutOffByTheFileSizeLimitIsReportedAndLeavesNothing) {
  here_.write("installed/WORDS", std::string(20000, 'w'));
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{5 * 1024, 5 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      setUp();
    } catch (const PlayFolderError& error) {
      std::string what = error.what();
      bool named = what.find((player_ / "WORDS").string()) != std::string::npos;
      bool why = what.find("File too large") != std::string::npos &&
                 what.find("ulimit -f is below its 20000 bytes") != std::string::npos;
      ::_exit(named && why ? 0 : 3);
    }
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the message does not say what and why; 4: no error";
  // dictiona was copied before WORDS; nothing of WORDS remains.
  EXPECT_EQ(entriesOf(player_), (std::vector<std::string>{"dictiona"}));
  setUp();  // without the limit, the next run completes the folder
  EXPECT_EQ(read("home/.local/share/pentaflash/WORDS"), std::string(20000, 'w'));
}

// Links and folders planted by another user on the way to the player's
// folder (in an XDG_DATA_HOME shared with others) are refused, and nothing
// is written where they lead.
class PlantedPlayerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    fs::create_directories(here_.path() / "installed");
    here_.write("installed/TP", "installed TP\r\n");
    fs::create_directories(shared_);
    fs::create_directories(victim_);
  }
  // A symbolic link at `at` to `to`, owned by owner.
  void link(const fs::path& to, const fs::path& at, uid_t owner) {
    fs::create_directory_symlink(to, at);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
  }
  // The set-up's error, or "" when it went through.
  std::string setUp(const fs::path& folder) {
    try {
      setUpPlayerFolder(folder.string(), (here_.path() / "installed").string(), {"TP"});
    } catch (const PlayFolderError& error) {
      return error.what();
    }
    return "";
  }

  TempFolder here_;
  fs::path shared_ = here_.path() / "shared";  // XDG_DATA_HOME
  fs::path victim_ = here_.path() / "victim";  // where a planted link leads
};

TEST_F(PlantedPlayerFolder, ALinkOfAnotherUsersAsTheFolderIsRefused) {
  link(victim_, shared_ / "pentaflash", test::kOtherUser);
  std::string error = setUp(shared_ / "pentaflash");
  EXPECT_NE(error.find("the link " + (shared_ / "pentaflash").string() + " belongs to user 4242"),
            std::string::npos)
      << error;
  EXPECT_TRUE(fs::is_empty(victim_));
}

TEST_F(PlantedPlayerFolder, ALinkOfAnotherUsersOnTheWayIsRefused) {
  link(victim_, here_.path() / "data", test::kOtherUser);
  std::string error = setUp(here_.path() / "data/pentaflash");
  EXPECT_NE(error.find("the link " + (here_.path() / "data").string() + " belongs to user 4242"),
            std::string::npos)
      << error;
  EXPECT_TRUE(fs::is_empty(victim_));
}

// The one case where the player's folder is stricter than a rewrite: a
// rewrite follows another user's link to that user's own folder, the way to
// the player's folder does not.
TEST_F(PlantedPlayerFolder, ALinkOfAnotherUsersToTheirOwnFolderIsRefused) {
  fs::path theirs = here_.path() / "theirs";
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), test::kOtherUser, test::kOtherUser), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  link(theirs, shared_ / "data", test::kOtherUser);
  // The message names the link, not the folder it leads to.
  std::string error = setUp(shared_ / "data/pentaflash");
  EXPECT_NE(error.find("the link " + (shared_ / "data").string() + " belongs to user 4242"),
            std::string::npos)
      << error;
  EXPECT_TRUE(fs::is_empty(theirs));
}

TEST_F(PlantedPlayerFolder, AFolderOfAnotherUsersIsRefused) {
  fs::create_directory(shared_ / "pentaflash");
  ASSERT_EQ(::chown((shared_ / "pentaflash").c_str(), test::kOtherUser, test::kOtherUser), 0);
  std::string error = setUp(shared_ / "pentaflash");
  EXPECT_NE(error.find("the folder " + (shared_ / "pentaflash").string() + " belongs to user 4242"),
            std::string::npos)
      << error;
  EXPECT_TRUE(fs::is_empty(shared_ / "pentaflash"));
}

TEST_F(PlantedPlayerFolder, TheLinksOfThePlayerAndOfRootAreFollowed) {
  // The player is root here; a relative link, then an absolute one.
  link("../victim", shared_ / "pentaflash", 0);
  EXPECT_EQ(setUp(shared_ / "pentaflash"), "");
  EXPECT_EQ(here_.read("victim/TP"), "installed TP\r\n");
  // An ordinary player follows root's link to the player's own folder.
  fs::path mine = here_.path() / "mine";
  fs::create_directory(mine);
  ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);  // the ordinary user's
  link(mine, here_.path() / "roots-link", 0);
  test::asOrdinaryUser(here_,
                       [&] { EXPECT_EQ(setUp(here_.path() / "roots-link/pentaflash"), ""); });
  EXPECT_EQ(here_.read("mine/pentaflash/TP"), "installed TP\r\n");
}

}  // namespace
}  // namespace pf
