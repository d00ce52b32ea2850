// SPDX-License-Identifier: MIT
// The installed tree: cmake --install into a prefix of the test's own (not
// the one the build was configured with), then the installed programs run
// from an empty folder with a home folder of their own, as a player who
// types the game's name anywhere: under a file-size limit, without /proc,
// and with the prefix the player's own ~/.local.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "captured_run.h"
#include "game_session.h"
#include "pty_terminal.h"
#include "tests/support/folder_entries.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;
using test::entriesOf;

const char* const kDelivered[] = {"dictiona",   "WORDS",        "TP",
                                  "readme.txt", "benefits.txt", "registry.txt"};

// The terminal's rows run together, so that a line the terminal wrapped at
// its edge reads whole.
std::string wrappedText(const PtyTerminal& t) {
  std::string text;
  for (int y = 1; y <= t.rows(); ++y) text += t.row(y);
  return text;
}

// The start of a document's last line: on the screen once the document is
// shown to its end.
std::string lastLineOf(const fs::path& path) {
  std::string text = readFile(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string line = text.substr(text.find_last_of("\r\n") + 1);
  return line.substr(0, 30);
}

// Every install writes the build folder's one install manifest, and ctest
// runs these tests side by side in processes of their own: an install, or
// a test that plants a manifest and looks at it afterwards, holds this lock
// (on the build folder itself, so nothing is left behind) while it does.
class BuildFolderLock {
 public:
  BuildFolderLock() : fd_(::open(PENTAFLASH_BUILD_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) ADD_FAILURE() << "cannot open " << PENTAFLASH_BUILD_DIR;
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ADD_FAILURE() << "cannot lock " << PENTAFLASH_BUILD_DIR;
        break;
      }
    }
  }
  ~BuildFolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  BuildFolderLock(const BuildFolderLock&) = delete;
  BuildFolderLock& operator=(const BuildFolderLock&) = delete;

 private:
  int fd_;
};

class InstalledTree : public ::testing::Test {
 protected:
  InstalledTree() {
    fs::create_directories(here_);
    fs::create_directories(home_);
  }
  ~InstalledTree() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ::testing::AssertionResult install(const fs::path& prefix) {
    BuildFolderLock lock;
    return installLocked(prefix);
  }
  // An install by a caller that holds the build folder's lock.
  ::testing::AssertionResult installLocked(const fs::path& prefix) {
    CapturedRun run = runCaptured(
        PENTAFLASH_CMAKE, {"--install", PENTAFLASH_BUILD_DIR, "--prefix", prefix.string()}, root_);
    if (run.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cmake --install: " << run.out << run.err;
  }
  // An installed program in the empty folder, in a terminal.
  PtyOptions installed(const std::string& program, const std::vector<std::string>& env,
                       const fs::path& prefix) const {
    PtyOptions options;
    options.program = (prefix / PENTAFLASH_INSTALL_BINDIR / program).string();
    options.args =
        program == "showdocs" ? std::vector<std::string>{} : std::vector<std::string>{"--mute"};
    options.folder = here_.string();
    options.env = env;
    options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return options;
  }
  // Runs an installed program in the empty folder until it shows text, then
  // sends keys and expects it to end with status 0.
  ::testing::AssertionResult play(const std::string& program, const std::vector<std::string>& env,
                                  const std::string& text, const std::string& keys) {
    PtyTerminal t(installed(program, env, prefix_));
    if (!t.waitForText(text, 10000))
      return ::testing::AssertionFailure() << "no \"" << text << "\"\n" << t.screenText();
    for (char key : keys) {
      t.send(std::string(1, key));
      t.pump(100);
    }
    auto status = t.waitExit(10000);
    if (!(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
      return ::testing::AssertionFailure() << describeStatus(status) << "\n" << t.screenText();
    return ::testing::AssertionSuccess();
  }
  void expectDelivered(const fs::path& folder) {
    for (const char* name : kDelivered) {
      EXPECT_TRUE(readFile(folder / name) == readFile(fs::path(PENTAFLASH_DATA_DIR) / name))
          << (folder / name) << " differs from the delivered file";
    }
  }

  fs::path root_ = makeTemporaryFolder("pf-install-XXXXXX");
  fs::path prefix_ = root_ / "prefix";
  fs::path here_ = root_ / "here";
  fs::path home_ = root_ / "home";
};

TEST_F(InstalledTree, PlaysInThePlayersFolderMadeFromTheInstalledFiles) {
  ASSERT_TRUE(install(prefix_));

  // What was installed, and where.
  for (const char* program : {"pentaflash", "pentaflash-quick", "showdocs", "pentaflash-host"}) {
    struct stat st;
    fs::path path = prefix_ / PENTAFLASH_INSTALL_BINDIR / program;
    EXPECT_TRUE(::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR)) << path;
  }
  expectDelivered(prefix_ / PENTAFLASH_INSTALL_DATADIR);
  for (const char* page : {"pentaflash.6", "pentaflash-quick.6", "showdocs.6", "pentaflash-host.6"})
    EXPECT_TRUE(fs::is_regular_file(prefix_ / PENTAFLASH_INSTALL_MANDIR / "man6" / page)) << page;
  EXPECT_TRUE(fs::is_regular_file(prefix_ / PENTAFLASH_INSTALL_DOCDIR / "README.md"));

  // The first game sets up ~/.local/share/pentaflash (XDG_DATA_HOME empty)
  // and writes nothing where it was started.
  const std::vector<std::string> home = {"HOME=" + home_.string(), "XDG_DATA_HOME="};
  ASSERT_TRUE(play("pentaflash-quick", home, "WOULD YOU LIKE INSTRUCTIONS", "!"));
  fs::path player = home_ / ".local/share/pentaflash";
  expectDelivered(player);
  EXPECT_TRUE(fs::is_empty(here_));

  // The players' own files stay theirs on the next run.
  writeFile(player / "TP", "ANN\r\n90\r\n");
  fs::remove(player / "WORDS");
  ASSERT_TRUE(play("pentaflash", home, "WOULD YOU LIKE INSTRUCTIONS", "!"));
  EXPECT_EQ(readFile(player / "TP"), "ANN\r\n90\r\n");
  EXPECT_TRUE(readFile(player / "WORDS") == readFile(fs::path(PENTAFLASH_DATA_DIR) / "WORDS"));

  // The viewer finds its documents the same way, here under XDG_DATA_HOME.
  ASSERT_TRUE(play("showdocs",
                   {"HOME=" + home_.string(), "XDG_DATA_HOME=" + (root_ / "xdg").string()},
                   lastLineOf(fs::path(PENTAFLASH_DATA_DIR) / "readme.txt"), "\r\r\r"));
  expectDelivered(root_ / "xdg/pentaflash");
  EXPECT_TRUE(fs::is_empty(here_));
}

// The first run under a limit on the size of files: the copy of the
// dictionary does not fit, which the program says before it ends with
// status 1 (not killed by the signal), and nothing half-copied stays.
TEST_F(InstalledTree, AFirstRunUnderAFileSizeLimitSaysSoAndLeavesNothingBehind) {
  ASSERT_TRUE(install(prefix_));
  const std::vector<std::string> home = {"HOME=" + home_.string(), "XDG_DATA_HOME="};
  PtyOptions options = installed("pentaflash", home, prefix_);
  options.prefix = {"/bin/bash", "-c", "ulimit -f 5 && exec \"$@\"", "limited"};
  fs::path player = home_ / ".local/share/pentaflash";
  {
    PtyTerminal t(options);
    auto status = t.waitExit(10000);
    ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status) << "\n" << t.screenText();
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    t.pump(100);
    EXPECT_NE(wrappedText(t).find("pentaflash: cannot write " + (player / "dictiona").string() +
                                  ": File too large"),
              std::string::npos)
        << t.screenText();
    EXPECT_TRUE(fs::is_directory(player));
    EXPECT_TRUE(entriesOf(player).empty()) << ::testing::PrintToString(entriesOf(player));
  }
  ASSERT_TRUE(play("pentaflash-quick", home, "WOULD YOU LIKE INSTRUCTIONS", "!"));
  expectDelivered(player);
  EXPECT_EQ(entriesOf(player).size(), std::size(kDelivered));
}

// Without /proc a program cannot ask where it is: it then names the folder
// the build installs to, an absolute one, never one relative to the folder
// it was started in. /proc is hidden in a mount namespace of the test's own
// (as root, or as a user where user namespaces are allowed).
TEST_F(InstalledTree, WithoutProcTheInstalledFilesAreLookedForAtTheirAbsoluteFolder) {
  ASSERT_TRUE(install(prefix_));
  std::string program = (prefix_ / PENTAFLASH_INSTALL_BINDIR / "pentaflash").string();
  std::vector<std::string> args;
  if (::geteuid() != 0) args = {"--user", "--map-root-user"};
  for (const char* arg : {"--mount", "--propagation", "private", "/bin/sh", "-c",
                          "mount -t tmpfs none /proc && exec \"$0\" --help"})
    args.push_back(arg);
  args.push_back(program);
  CapturedRun run = runCaptured("/usr/bin/unshare", args, here_, {"HOME=" + home_.string()});
  if (run.out.find("Usage: pentaflash") == std::string::npos)
    GTEST_SKIP() << "cannot hide /proc here: " << run.err;
  // (The status is not looked at: without /proc the sanitizers of the test
  // build cannot read their options, and their leak check fails.)
  EXPECT_EQ(run.out.find("../"), std::string::npos) << run.out;
  std::string out = run.out;
  std::erase(out, '\n');
  std::erase(out, ' ');
  EXPECT_NE(out.find("copiedfrom" + std::string(PENTAFLASH_INSTALLED_DATA) + ","),
            std::string::npos)
      << run.out;
}

// Installed under the player's own ~/.local, the installed files and the
// player's folder are two folders: a new install keeps the top-ten table.
TEST_F(InstalledTree, AnInstallUnderTheHomeFolderKeepsThePlayersTopTenTable) {
  fs::path local = home_ / ".local";
  ASSERT_TRUE(install(local));
  const std::vector<std::string> env = {"HOME=" + home_.string(),
                                        "XDG_DATA_HOME=" + (local / "share").string()};
  fs::path player = local / "share/pentaflash";
  {
    PtyTerminal t(installed("pentaflash-quick", env, local));
    ASSERT_TRUE(startGame(t, "ANN", "BOB"));
    ASSERT_TRUE(playRoundsTeamTwoWins(t));
    // BOB's bonus round: three strikes, and BOB enters the table with 0.
    ASSERT_TRUE(t.waitForText("BOB, PRESS ENTER TO BEGIN YOUR BONUS ROUND...", 20000))
        << t.screenText();
    t.send("\r");
    ASSERT_TRUE(t.waitForText("UNSCRAMBLE>", 10000)) << t.screenText();
    for (const char* strike : {" STRIKES: X", " STRIKES: XX"}) {
      t.send("x\r");
      ASSERT_TRUE(t.waitForText(strike)) << t.screenText();
    }
    t.send("x\r");
    ASSERT_TRUE(t.waitForText(" TOP TEN ", 10000)) << t.screenText();
    ASSERT_TRUE(t.waitForText("BOB")) << t.screenText();
    t.send("\r");
    ASSERT_TRUE(t.waitForText("PLAY AGAIN?", 10000)) << t.screenText();
    t.send("n");
    ASSERT_TRUE(endAtGoodbye(t));
  }
  std::string table = readFile(player / "TP");
  ASSERT_NE(table.find("BOB\r\n0\r\n"), std::string::npos) << table;
  ASSERT_TRUE(install(local));
  EXPECT_EQ(readFile(player / "TP"), table);
  EXPECT_TRUE(readFile(local / PENTAFLASH_INSTALL_DATADIR / "TP") ==
              readFile(fs::path(PENTAFLASH_DATA_DIR) / "TP"));
}

// The install manifest of an earlier install that this one cannot rewrite
// (root's, left by sudo cmake --install in the player's build folder; here
// a link into a folder that does not exist, which not even root can write
// through) is replaced, and the install ends well.
TEST_F(InstalledTree, AnInstallManifestThatCannotBeRewrittenIsReplaced) {
  BuildFolderLock lock;
  fs::path manifest = fs::path(PENTAFLASH_BUILD_DIR) / "install_manifest.txt";
  std::error_code ignored;
  fs::remove(manifest, ignored);
  fs::create_symlink(root_ / "no-such-folder/install_manifest.txt", manifest);
  ASSERT_TRUE(installLocked(prefix_));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(manifest)));
  EXPECT_NE(readFile(manifest).find((prefix_ / PENTAFLASH_INSTALL_BINDIR / "pentaflash").string()),
            std::string::npos);
}

// A link planted by another user as the player's folder, in an
// XDG_DATA_HOME shared with others: the game refuses it with status 1 and
// writes nothing where it leads.
TEST_F(InstalledTree, APlayersFolderPlantedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  ASSERT_TRUE(install(prefix_));
  fs::path shared = root_ / "shared", victim = root_ / "victim";
  fs::create_directories(shared);
  fs::create_directories(victim);
  fs::create_directory_symlink(victim, shared / "pentaflash");
  ASSERT_EQ(::lchown((shared / "pentaflash").c_str(), 4242, 4242), 0);
  PtyTerminal t(installed("pentaflash",
                          {"HOME=" + home_.string(), "XDG_DATA_HOME=" + shared.string()}, prefix_));
  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  t.pump(100);
  EXPECT_NE(wrappedText(t).find("pentaflash: will not play in " + (shared / "pentaflash").string() +
                                ": the link " + (shared / "pentaflash").string() +
                                " belongs to user 4242, neither to you nor to root"),
            std::string::npos)
      << t.screenText();
  EXPECT_TRUE(fs::is_empty(victim));
  EXPECT_TRUE(fs::is_empty(here_));
}

// A player's folder that is the installed files' folder is refused: the
// game would write into the files every player's folder is made from.
TEST_F(InstalledTree, APlayersFolderThatIsTheInstalledFilesFolderIsRefused) {
  ASSERT_TRUE(install(prefix_));
  fs::path data = prefix_ / PENTAFLASH_INSTALL_DATADIR;
  const std::vector<std::string> env = {"HOME=" + home_.string(),
                                        "XDG_DATA_HOME=" + data.parent_path().string()};
  PtyTerminal t(installed("pentaflash", env, prefix_));
  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  t.pump(100);
  EXPECT_NE(wrappedText(t).find("is the installed files' folder"), std::string::npos)
      << t.screenText();
  EXPECT_EQ(entriesOf(data).size(), std::size(kDelivered));
}

}  // namespace
}  // namespace pf::e2e
