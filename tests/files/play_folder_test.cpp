#include "files/play_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_game.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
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

}  // namespace
}  // namespace pf
