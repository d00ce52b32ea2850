// The installed tree: cmake --install into a prefix of the test's own (not
// the one the build was configured with), then the installed programs run
// from an empty folder with a home folder of their own, as a player who
// types the game's name anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "captured_run.h"
#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kDelivered[] = {"dictiona",   "WORDS",        "TP",
                                  "readme.txt", "benefits.txt", "registry.txt"};

// The start of a document's last line: on the screen once the document is
// shown to its end.
std::string lastLineOf(const fs::path& path) {
  std::string text = readFile(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string line = text.substr(text.find_last_of("\r\n") + 1);
  return line.substr(0, 30);
}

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
  // Runs an installed program in the empty folder until it shows text, then
  // sends keys and expects it to end with status 0.
  ::testing::AssertionResult play(const std::string& program, const std::vector<std::string>& env,
                                  const std::string& text, const std::string& keys) {
    PtyOptions options;
    options.program = (prefix_ / PENTAFLASH_INSTALL_BINDIR / program).string();
    options.args =
        program == "showdocs" ? std::vector<std::string>{} : std::vector<std::string>{"--mute"};
    options.folder = here_.string();
    options.env = env;
    options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    PtyTerminal t(options);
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
  CapturedRun install = runCaptured(
      PENTAFLASH_CMAKE, {"--install", PENTAFLASH_BUILD_DIR, "--prefix", prefix_.string()}, root_);
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  // What was installed, and where.
  for (const char* program : {"pentaflash", "pentaflash-quick", "showdocs"}) {
    struct stat st;
    fs::path path = prefix_ / PENTAFLASH_INSTALL_BINDIR / program;
    EXPECT_TRUE(::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR)) << path;
  }
  expectDelivered(prefix_ / PENTAFLASH_INSTALL_DATADIR);
  for (const char* page : {"pentaflash.6", "pentaflash-quick.6", "showdocs.6"})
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

}  // namespace
}  // namespace pf::e2e
