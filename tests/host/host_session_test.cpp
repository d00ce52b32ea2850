// SPDX-License-Identifier: MIT
// The host's own session: the private tmux server it starts and how locked
// down that is, the game it runs and the options it passes on, and the end
// of the session with the game. No SSH server is needed here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace pf::host_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A home with a tmux configuration that would open the server up: none of
// it may take effect.
void writeHostileTmuxConf(const ScratchFolder& folder) {
  fs::create_directories(folder / "home");
  writeFile(folder / "home/.tmux.conf",
            "set -g status on\nset -g prefix C-a\nset -g mouse on\nbind-key -n F1 new-window\n");
}

TEST(HostSession, TheServerHasNoKeysNoPrefixAndOneFixedWindow) {
  ScratchFolder folder;
  writeHostileTmuxConf(folder);
  HostOptions options;
  options.args = {"--quick", "--mute"};
  options.rows = 30;
  options.cols = 100;
  HostRun host(folder, options);
  ASSERT_TRUE(host.waitServer()) << host.terminal().screenText();
  ASSERT_TRUE(host.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000))
      << host.terminal().screenText();

  // One session folder, private, holding the socket.
  std::vector<std::string> folders = host.sessionFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(fileMode(folders[0]), 0700);

  RunResult keys = host.tmux({"list-keys"});
  EXPECT_EQ(keys.output, "") << "key bindings left on the server";
  for (const char* table : {"root", "prefix", "copy-mode", "copy-mode-vi"}) {
    EXPECT_EQ(host.tmux({"list-keys", "-T", table}).output.find("bind-key"), std::string::npos)
        << table;
  }
  struct Expected {
    std::vector<std::string> query;
    std::string value;
  };
  const std::vector<Expected> settings = {
      {{"show-options", "-gv", "prefix"}, "None"},
      {{"show-options", "-gv", "prefix2"}, "None"},
      {{"show-options", "-gv", "status"}, "off"},
      {{"show-options", "-gv", "mouse"}, "off"},
      {{"show-options", "-gv", "set-titles"}, "off"},
      {{"show-options", "-gv", "bell-action"}, "any"},
      {{"show-options", "-gwv", "allow-rename"}, "off"},
      {{"show-options", "-gwv", "automatic-rename"}, "off"},
      {{"show-options", "-sv", "escape-time"}, "10"},
      {{"show-options", "-wv", "-t", "=pentaflash:", "window-size"}, "manual"},
  };
  for (const Expected& setting : settings) {
    RunResult shown = host.tmux(setting.query);
    EXPECT_EQ(shown.output, setting.value + "\n") << setting.query.back();
  }
  EXPECT_EQ(host.tmux({"list-windows", "-a", "-F", "#{window_width}x#{window_height}"}).output,
            "80x25\n");

  // The host's window changing size changes nothing in the game's.
  host.terminal().resize(40, 120);
  host.terminal().pump(300);
  EXPECT_EQ(host.tmux({"list-windows", "-a", "-F", "#{window_width}x#{window_height}"}).output,
            "80x25\n");
  // The game inside sees a terminal type it has a description of.
  EXPECT_TRUE(contains(host.tmux({"show-options", "-sv", "default-terminal"}).output, "256color"));

  host.terminal().send("!");  // quits from the title screen
  std::optional<int> status = host.terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
}

TEST(HostSession, WhenTheGameEndsTheServerEndsAndNothingIsLeft) {
  ScratchFolder folder;
  HostRun host(folder, withArgs({"--quick", "--mute"}));
  ASSERT_TRUE(host.waitServer()) << host.terminal().screenText();
  pid_t server = host.serverPid();
  std::vector<Process> panes = descendants(server);
  ASSERT_FALSE(panes.empty());
  ASSERT_TRUE(host.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000));

  host.terminal().send("!");  // quits from the title screen
  std::optional<int> status = host.terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "the game's own status";
  EXPECT_TRUE(waitGone(server)) << "the tmux server is still running";
  for (const Process& p : panes) EXPECT_TRUE(waitGone(p.pid)) << p.command;
  EXPECT_EQ(folderEntries(host.runtimeFolder()), std::vector<std::string>{});
  EXPECT_EQ(host.terminal().restoreProblems(), "");
}

TEST(HostSession, ACrashOfTheGameEndsTheSession) {
  ScratchFolder folder;
  HostRun host(folder, withArgs({"--quick", "--mute"}));
  ASSERT_TRUE(host.waitServer()) << host.terminal().screenText();
  ASSERT_TRUE(host.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000));
  pid_t server = host.serverPid();
  pid_t game = 0;
  for (const Process& p : descendants(server)) {
    if (contains(p.command, "pentaflash-quick") && p.command.rfind("/bin/sh", 0) != 0) {
      game = p.pid;
    }
  }
  ASSERT_NE(game, 0);
  ::kill(game, SIGKILL);  // dies at once, as in a crash
  std::optional<int> status = host.terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGKILL);
  EXPECT_TRUE(waitGone(server));
  EXPECT_EQ(folderEntries(host.runtimeFolder()), std::vector<std::string>{});
}

// Without a usable XDG_RUNTIME_DIR the session's folder is made under /tmp,
// private, and removed with the session.
class HostRuntimeFolder : public ::testing::TestWithParam<const char*> {};

TEST_P(HostRuntimeFolder, FallsBackToTmp) {
  auto sessionsInTmp = [] {
    std::vector<std::string> found;
    for (const std::string& name : folderEntries("/tmp")) {
      if (name.rfind("pentaflash-host.", 0) == 0) found.push_back("/tmp/" + name);
    }
    return found;
  };
  std::vector<std::string> before = sessionsInTmp();
  ScratchFolder folder;
  HostOptions options = withArgs({"--quick", "--mute"});
  options.env = {std::string("XDG_RUNTIME_DIR=") + GetParam()};
  HostRun host(folder, options);
  ASSERT_TRUE(host.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000))
      << host.terminal().screenText();
  // The new one whose game plays in this test's folder (tests run at once).
  std::vector<std::string> made;
  for (const std::string& path : sessionsInTmp()) {
    if (std::find(before.begin(), before.end(), path) != before.end()) continue;
    RunResult where =
        run({"tmux", "-S", path + "/tmux", "list-panes", "-a", "-F", "#{pane_current_path}"}, 10000,
            {"TMUX="});
    if (where.output == (folder / "play") + "\n") made.push_back(path);
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(fileMode(made[0]), 0700);
  EXPECT_TRUE(exists(made[0] + "/tmux"));
  host.terminal().send("!");
  std::optional<int> status = host.terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_FALSE(exists(made[0]));
}

INSTANTIATE_TEST_SUITE_P(Unusable, HostRuntimeFolder,
                         ::testing::Values("", "relative/run", "/nonexistent/run"),
                         [](const ::testing::TestParamInfo<const char*>& testInfo) {
                           std::string name = testInfo.param;
                           if (name.empty()) return std::string("empty");
                           return name[0] == '/' ? std::string("missing") : std::string("relative");
                         });

// The command runs the game beside it: here a stand-in for each game that
// records its name, its arguments and its terminal's settings, waits for a
// line and ends with status 7.
struct PassThroughCase {
  const char* name;
  std::vector<std::string> options;
  std::string ran;  // what the stand-in saw: its name and arguments
};
void PrintTo(const PassThroughCase& c, std::ostream* os) { *os << c.name; }

class HostPassesOn : public ::testing::TestWithParam<PassThroughCase> {};

TEST_P(HostPassesOn, TheGameAndItsOptions) {
  const PassThroughCase& c = GetParam();
  ScratchFolder folder;
  fs::create_directories(folder / "bin");
  fs::copy_file(PENTAFLASH_HOST_BIN, folder / "bin/pentaflash-host");
  const std::string recorder =
      "#!/bin/sh\n"
      "echo \"${0##*/} $*\" >ran\n"
      "stty -a >modes\n"
      "read -r line\n"
      "exit 7\n";
  for (const char* game : {"pentaflash", "pentaflash-quick"}) {
    writeFile(folder / ("bin/" + std::string(game)), recorder, 0755);
  }
  HostOptions options;
  options.args = c.options;
  options.program = folder / "bin/pentaflash-host";
  HostRun host(folder, options);
  ASSERT_TRUE(host.terminal().waitUntil([&] { return exists(folder / "play/modes"); }, 10000))
      << host.terminal().screenText();
  host.terminal().settle(100, 500);
  host.terminal().send("\r");
  std::optional<int> status = host.terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 7) << "the game's status is the command's";
  EXPECT_EQ(readFile(folder / "play/ran"), c.ran + "\n");
  // Ctrl-Z is no suspend character and Ctrl-S stops nothing; Ctrl-C and
  // Ctrl-\ still end the game.
  std::string modes = readFile(folder / "play/modes");
  EXPECT_TRUE(contains(modes, "susp = <undef>")) << modes;
  EXPECT_TRUE(contains(modes, "-ixon")) << modes;
  EXPECT_TRUE(contains(modes, "intr = ^C")) << modes;
  EXPECT_TRUE(contains(modes, "quit = ^\\")) << modes;
  EXPECT_TRUE(contains(modes, "rows 25; columns 80")) << modes;
  EXPECT_EQ(folderEntries(host.runtimeFolder()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Options, HostPassesOn,
    ::testing::Values(PassThroughCase{"none", {}, "pentaflash "},
                      PassThroughCase{"quick", {"--quick"}, "pentaflash-quick "},
                      PassThroughCase{"mute", {"--mute"}, "pentaflash --mute"},
                      PassThroughCase{"bell", {"--bell"}, "pentaflash --bell"},
                      PassThroughCase{"quick_mute_bell",
                                      {"--bell", "--quick", "--mute"},
                                      "pentaflash-quick --bell --mute"}),
    [](const ::testing::TestParamInfo<PassThroughCase>& testInfo) { return testInfo.param.name; });

}  // namespace
}  // namespace pf::host_test
