// SPDX-License-Identifier: MIT
// How a session ends when the host command does not end by itself: its
// terminal window closed under its shell, the command killed outright,
// signals arriving all through the end. Whatever happens, nothing of the
// session outlives the command for long: no tmux client, server or game,
// no guest's connection, no key line, no folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"

namespace pf::host_test {
namespace {

const std::string kOwnLines =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOwnHostsOwnKeyXXXXXXXXXXXXXXXXXXXXXXXXXXX me@laptop\n";

// The host command typed into an interactive shell in a terminal window,
// as a host runs it, with a real sshd for the guest.
class HostInAShell : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<SshServer>(folder_);
    if (!server_->unavailable().empty()) GTEST_SKIP() << server_->unavailable();
    makeKey(folder_ / "guest", "guest@elsewhere");
    writeFile(server_->authorizedKeys(), kOwnLines, 0640);
    std::filesystem::create_directories(folder_ / "run");
    std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(folder_ / "home");
    std::filesystem::create_directories(folder_ / "play");
    copyGameFiles(folder_ / "play");
  }

  void startHost(bool guests) {
    window_ = std::make_unique<ShellWindow>(
        folder_,
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + (folder_ / "run"),
                                 "HOME=" + (folder_ / "home"), "ASAN_OPTIONS=detect_leaks=0"});
    std::string command =
        "cd " + (folder_ / "play") + " && " + PENTAFLASH_HOST_BIN + " --quick --mute";
    if (guests) {
      command += " --guest " + (folder_ / "guest.pub") + " --authorized-keys " +
                 server_->authorizedKeys() + " --address 127.0.0.1 --port " +
                 std::to_string(server_->port());
    }
    window_->type(command);
    ASSERT_TRUE(window_->waitFor(guests ? "Press Enter" : "WOULD YOU LIKE INSTRUCTIONS"))
        << window_->screen();
    line_ = window_->screen();
    host_ = findBelow(window_->shellPid(), "pentaflash-host --quick");
    ASSERT_NE(host_, 0);
    std::vector<std::string> sessions = folderEntries(folder_ / "run");
    ASSERT_EQ(sessions.size(), 1u);
    std::string socket = folder_ / ("run/" + sessions[0] + "/tmux");
    RunResult pid =
        run({"tmux", "-S", socket, "display-message", "-p", "#{pid}"}, 10000, {"TMUX="});
    ASSERT_EQ(pid.status, 0) << pid.output;
    server = static_cast<pid_t>(std::stol(pid.output));
    game = findBelow(server, "pentaflash-quick --mute");
    ASSERT_NE(game, 0);
  }

  void attach() {
    window_->type("");
    ASSERT_TRUE(window_->waitFor("WOULD YOU LIKE INSTRUCTIONS")) << window_->screen();
  }

  std::unique_ptr<e2e::PtyTerminal> connectGuest() {
    std::vector<std::string> command = guestCommand(line_, *server_, folder_ / "guest");
    if (command.empty()) return nullptr;
    e2e::PtyOptions options;
    options.program = command[0];
    options.args.assign(command.begin() + 1, command.end());
    options.env = {"HOME=" + (folder_ / "home")};
    auto guest = std::make_unique<e2e::PtyTerminal>(options);
    EXPECT_TRUE(guest->waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << guest->screenText();
    return guest;
  }

  ScratchFolder folder_;
  std::unique_ptr<SshServer> server_;
  std::unique_ptr<ShellWindow> window_;
  std::string line_;  // what the window showed at the prompt
  pid_t host_ = 0;
  pid_t server = 0;
  pid_t game = 0;
};

struct Ending {
  const char* name;
  bool guests;
  bool attached;
  bool kill;  // SIGKILL to the host command; otherwise its window is closed
};
void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class HostInAShellEnded : public HostInAShell, public ::testing::WithParamInterface<Ending> {};

TEST_P(HostInAShellEnded, LeavesNothingOfTheSession) {
  const Ending& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(startHost(c.guests));
  std::unique_ptr<e2e::PtyTerminal> guest;
  pid_t client = 0;
  if (c.attached) {
    ASSERT_NO_FATAL_FAILURE(attach());
    client = findBelow(host_, "attach-session");
    ASSERT_NE(client, 0);
    if (c.guests) {
      guest = connectGuest();
      ASSERT_TRUE(guest) << "no guest line in: " << line_;
    }
  }
  if (c.kill) {
    ::kill(host_, SIGKILL);
  } else {
    window_->close();  // the shell is hung up, and hangs up its jobs
  }
  EXPECT_TRUE(waitGone(host_, 10000));
  if (client != 0) {
    EXPECT_TRUE(waitGone(client, 10000)) << "the host's tmux client is left";
  }
  EXPECT_TRUE(waitGone(server, 10000)) << "the tmux server is left";
  EXPECT_TRUE(waitGone(game, 10000)) << "the game is left";
  EXPECT_TRUE(eventually([&] { return folderEntries(folder_ / "run").empty(); }))
      << "the session's folder is left";
  EXPECT_TRUE(eventually([&] { return readFile(server_->authorizedKeys()) == kOwnLines; }))
      << readFile(server_->authorizedKeys());
  if (guest) {
    EXPECT_TRUE(guest->waitExit(10000).has_value()) << "the guest is still connected";
  }
  if (c.kill) {
    // The shell has its terminal back, on the normal screen.
    EXPECT_FALSE(window_->alternateScreen());
    window_->type("echo hel''lo");
    EXPECT_TRUE(window_->waitFor("hello\n")) << window_->screen();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HostInAShellEnded,
    ::testing::Values(Ending{"window_closed_at_the_prompt", true, false, false},
                      Ending{"window_closed_while_attached", true, true, false},
                      Ending{"killed_at_the_prompt", true, false, true},
                      Ending{"killed_while_attached", true, true, true},
                      Ending{"killed_without_guests", false, true, true}),
    [](const ::testing::TestParamInfo<Ending>& testInfo) {
      return std::string(testInfo.param.name);
    });

// Hang-ups, interrupts and terminations sent to the host command's process
// group every millisecond from the prompt until well after it has ended:
// the end runs to its end all the same.
TEST(HostEnd, RunsToItsEndThroughAStormOfSignals) {
  ScratchFolder folder;
  makeKey(folder / "guest", "guest@elsewhere");
  writeFile(folder / "keys", kOwnLines, 0600);
  HostRun host(folder, withArgs({"--quick", "--mute", "--guest", folder / "guest.pub",
                                 "--authorized-keys", folder / "keys"}));
  ASSERT_TRUE(host.terminal().waitForText("Press Enter", 10000)) << host.terminal().screenText();
  pid_t server = host.serverPid();
  ASSERT_NE(server, 0);
  pid_t group = host.terminal().programPid();
  auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  const int signals[] = {SIGHUP, SIGINT, SIGTERM};
  for (int sent = 0; std::chrono::steady_clock::now() < stop; ++sent) {
    ::kill(-group, signals[sent % 3]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(host.terminal().waitExit(10000).has_value());
  EXPECT_TRUE(waitGone(server)) << "the tmux server is left";
  EXPECT_TRUE(eventually([&] { return folderEntries(host.runtimeFolder()).empty(); }))
      << "the session's folder is left";
  EXPECT_EQ(readFile(folder / "keys"), kOwnLines);
}

}  // namespace
}  // namespace pf::host_test
