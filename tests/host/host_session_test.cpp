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

// Where XDG_RUNTIME_DIR is not a folder that only root and this account
// can change, the session's folder goes in a private folder of the
// account's home, one for each machine, and never in /tmp, where anyone
// could make the name once the session has gone.
struct RuntimeCase {
  const char* name;
  std::string runtime;  // "@open": a folder anyone may write; "@foreign": another user's
};
void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.name; }

class HostRuntimeFolder : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(HostRuntimeFolder, FallsBackToAPrivateFolderInTheHome) {
  ScratchFolder folder;
  std::string runtime = GetParam().runtime;
  if (runtime == "@open" || runtime == "@foreign") {
    fs::create_directories(folder / "runtime");
    if (runtime == "@open") {
      fs::permissions(folder / "runtime", fs::perms::all);
    } else if (::geteuid() != 0 || ::chown((folder / "runtime").c_str(), 4242, 4242) != 0) {
      GTEST_SKIP() << "giving a folder to another user needs root";
    }
    runtime = folder / "runtime";
  }
  HostOptions options = withArgs({"--quick", "--mute"});
  options.env = {"XDG_RUNTIME_DIR=" + runtime};
  HostRun host(folder, options);
  ASSERT_TRUE(host.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000))
      << host.terminal().screenText();
  std::string base = folder / ("home/.cache/pentaflash-host/" + machineName());
  std::vector<std::string> made = folderEntries(base);
  ASSERT_EQ(made.size(), 1u) << base;
  std::string session = base + "/" + made[0];
  EXPECT_EQ(made[0].rfind("pentaflash-host.", 0), 0u) << made[0];
  EXPECT_EQ(fileMode(session), 0700);
  EXPECT_EQ(fileMode(base), 0700);
  EXPECT_EQ(fileMode(folder / "home/.cache/pentaflash-host"), 0700);
  EXPECT_TRUE(exists(session + "/tmux"));
  EXPECT_EQ(folderEntries(folder / "run"), std::vector<std::string>{});
  host.terminal().send("!");
  std::optional<int> status = host.terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_FALSE(exists(session));
}

INSTANTIATE_TEST_SUITE_P(Unusable, HostRuntimeFolder,
                         ::testing::Values(RuntimeCase{"empty", ""},
                                           RuntimeCase{"relative", "relative/run"},
                                           RuntimeCase{"missing", "/nonexistent/run"},
                                           RuntimeCase{"shared_tmp", "/tmp"},
                                           RuntimeCase{"open_to_all", "@open"},
                                           RuntimeCase{"another_users", "@foreign"}),
                         [](const ::testing::TestParamInfo<RuntimeCase>& testInfo) {
                           return std::string(testInfo.param.name);
                         });

TEST(HostRuntimeFolder, AHomeOthersCanChangeIsRefusedWithNothingMade) {
  ScratchFolder folder;
  fs::create_directories(folder / "open_home");
  fs::permissions(folder / "open_home", fs::perms::all);
  HostOptions options = withArgs({"--quick", "--mute"});
  options.env = {"XDG_RUNTIME_DIR=", "HOME=" + (folder / "open_home")};
  HostRun host(folder, options);
  std::optional<int> status = host.terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_TRUE(contains(joinedRows(host.terminal()),
                       "no private folder for the session: " + (folder / "open_home") +
                           " may be written by other users (mode 777)"))
      << host.terminal().screenText();
  EXPECT_EQ(folderEntries(folder / "open_home"), std::vector<std::string>{});
}

TEST(HostSession, ARunKilledOutrightLeavesNoServerPastTheNextRun) {
  ScratchFolder folder;
  HostRun killed(folder, withArgs({"--quick", "--mute"}));
  ASSERT_TRUE(killed.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000));
  pid_t server = killed.serverPid();
  pid_t game = findBelow(server, "pentaflash-quick --mute");
  std::vector<std::string> folders = killed.sessionFolders();
  ASSERT_EQ(folders.size(), 1u);
  // The host command, its client and what would end the session, at once.
  ::kill(-killed.terminal().programPid(), SIGKILL);
  ASSERT_TRUE(killed.terminal().waitExit(10000).has_value());
  ASSERT_TRUE(alive(server)) << "nothing left to remove";

  ScratchFolder other;
  HostOptions options = withArgs({"--quick", "--mute"});
  options.env = {"XDG_RUNTIME_DIR=" + killed.runtimeFolder()};
  HostRun next(other, options);
  ASSERT_TRUE(next.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000));
  EXPECT_TRUE(waitGone(server)) << "the killed run's server is left";
  EXPECT_TRUE(waitGone(game)) << "the killed run's game is left";
  EXPECT_FALSE(exists(folders[0]));
  EXPECT_EQ(killed.sessionFolders().size(), 1u) << "only the next run's own folder";
}

TEST(HostSession, WithoutAPortTheGuestsLineSaysThat22IsAssumed) {
  ScratchFolder folder;
  makeKey(folder / "guest", "guest@elsewhere");
  HostRun host(folder,
               withArgs({"--quick", "--mute", "--guest", folder / "guest.pub", "--authorized-keys",
                         folder / "keys", "--address", "example.org"}));
  ASSERT_TRUE(host.terminal().waitForText("Press Enter", 10000)) << host.terminal().screenText();
  std::string screen = host.terminal().screenText();
  EXPECT_EQ(host.terminal().row(2).rfind("  ssh -t " + userName() + "@example.org  ", 0), 0u)
      << screen;
  EXPECT_TRUE(contains(screen, "port 22 is assumed: give --port N")) << screen;
}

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
  HostOptions options;
  options.args = c.options;
  options.program = installHostCommand(folder,
                                       "#!/bin/sh\n"
                                       "echo \"${0##*/} $*\" >ran\n"
                                       "stty -a >modes\n"
                                       "read -r line\n"
                                       "exit 7\n");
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
