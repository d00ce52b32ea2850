// SPDX-License-Identifier: MIT
// A guest's key line left behind, as root with two local accounts of the
// test's own, a host and an attacker, and a real sshd: the host command and
// its cleanup are killed outright, so the line stays, and its server goes
// too (as when the machine restarts). What the attacker can do with the
// line's folder then, and what the next runs of the host command do with
// the line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace pf::host_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kOwnLines =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOwnHostsOwnKeyXXXXXXXXXXXXXXXXXXXXXXXXXXX me@laptop\n";

// The fields of the first guest line's marker in a keys file:
// pentaflash-host=MACHINE,PID,FOLDER,ROLE.
std::vector<std::string> markerFields(const std::string& keys) {
  std::vector<std::string> fields;
  size_t at = keys.find(" pentaflash-host=");
  if (at == std::string::npos) return fields;
  std::string marker = keys.substr(at + 17, keys.find('\n', at) - at - 17);
  for (size_t start = 0, comma; start <= marker.size(); start = comma + 1) {
    comma = std::min(marker.find(',', start), marker.size());
    fields.push_back(marker.substr(start, comma - start));
  }
  return fields;
}

// The game: a stand-in that shows its name and waits.
const std::string kGame = "#!/bin/sh\necho THE-GAME-RUNS\nexec sleep 600\n";

class StaleLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the replay makes local accounts, which needs root";
    // The accounts reach their own folders in the scratch folder.
    fs::permissions(folder_.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    host_ = std::make_unique<LocalUser>("host", folder_ / "home");
    if (!host_->unavailable().empty()) GTEST_SKIP() << host_->unavailable();
    attacker_ = std::make_unique<LocalUser>("evil", folder_ / "evil");
    if (!attacker_->unavailable().empty()) GTEST_SKIP() << attacker_->unavailable();
    server_ = std::make_unique<SshServer>(folder_);
    if (!server_->unavailable().empty()) GTEST_SKIP() << server_->unavailable();
    writeFile(server_->authorizedKeys(), kOwnLines, 0600);
    server_->giveKeysTo(*host_);
    makeKey(folder_ / "guest", "guest@elsewhere");
    makeKey(folder_ / "second", "second@elsewhere");
    program_ = installHostCommand(folder_, kGame);
    // Where what ran leaves its proof: anyone may write there.
    fs::create_directories(folder_ / "proof");
    fs::permissions(folder_ / "proof", fs::perms::all | fs::perms::sticky_bit);
  }

  // A run of the host command as the host, with XDG_RUNTIME_DIR unset.
  std::unique_ptr<HostRun> hostRun(const std::vector<std::string>& keys) {
    HostOptions options;
    options.args = {"--authorized-keys",
                    server_->authorizedKeys(),
                    "--address",
                    "127.0.0.1",
                    "--port",
                    std::to_string(server_->port())};
    options.args.insert(options.args.begin(), keys.begin(), keys.end());
    options.program = program_;
    options.user = host_.get();
    options.env = {"XDG_RUNTIME_DIR=", "HOME=" + host_->home()};
    return std::make_unique<HostRun>(folder_, options);
  }

  // The host command started with the guest's key and then killed outright
  // with its cleanup, at once; then, unless the server is to stay, its
  // server and game too. The line's folder.
  std::string leaveAStaleLine(bool killServer) {
    killed_ = hostRun({"--guest", folder_ / "guest.pub"});
    EXPECT_TRUE(killed_->terminal().waitForText("Press Enter", 10000))
        << killed_->terminal().screenText();
    guestLine_ = killed_->terminal().screenText();
    std::string keys = readFile(server_->authorizedKeys());
    std::vector<std::string> marker = markerFields(keys);
    EXPECT_EQ(marker.size(), 4u) << keys;
    std::string folder = marker.size() == 4 ? marker[2] : "";
    socketServer_ = serverAt(folder + "/tmux");
    EXPECT_NE(socketServer_, 0);
    ::kill(-killed_->terminal().programPid(), SIGKILL);
    EXPECT_TRUE(killed_->terminal().waitExit(10000).has_value());
    if (killServer) {
      for (const Process& p : descendants(socketServer_)) ::kill(p.pid, SIGKILL);
      ::kill(socketServer_, SIGKILL);
      EXPECT_TRUE(waitGone(socketServer_));
    }
    EXPECT_TRUE(contains(readFile(server_->authorizedKeys()), folder)) << "the line has gone";
    return folder;
  }

  static pid_t serverAt(const std::string& socket) {
    RunResult pid =
        run({"tmux", "-S", socket, "display-message", "-p", "#{pid}"}, 10000, {"TMUX="});
    return pid.status == 0 ? static_cast<pid_t>(std::stol(pid.output)) : 0;
  }

  // The guest logs in with the printed line and its key, in a terminal;
  // what the guest's terminal shows once the login has ended.
  std::string guestLogsIn() {
    std::vector<std::string> command = guestCommand(guestLine_, *server_, folder_ / "guest");
    EXPECT_FALSE(command.empty()) << guestLine_;
    e2e::PtyOptions options;
    options.program = command[0];
    options.args.assign(command.begin() + 1, command.end());
    options.env = {"HOME=" + (folder_ / "guest-home")};
    e2e::PtyTerminal guest(options);
    std::optional<int> status = guest.waitExit(15000);
    EXPECT_TRUE(status.has_value()) << "the login did not end: " << guest.screenText();
    return joinedRows(guest);
  }

  // Every process of the host's account: the host command, sshd's logins
  // as the host and whatever they ran.
  std::vector<std::string> hostProcesses() const {
    std::vector<std::string> found;
    for (const std::string& name : folderEntries("/proc")) {
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      struct stat st {};
      if (::stat(("/proc/" + name).c_str(), &st) != 0 || st.st_uid != host_->uid()) continue;
      std::string command = readFile("/proc/" + name + "/cmdline");
      std::replace(command.begin(), command.end(), '\0', ' ');
      if (!command.empty()) found.push_back(command);
    }
    return found;
  }

  ScratchFolder folder_;
  std::unique_ptr<LocalUser> host_;
  std::unique_ptr<LocalUser> attacker_;
  std::unique_ptr<SshServer> server_;
  std::string program_;
  std::unique_ptr<HostRun> killed_;
  std::string guestLine_;
  pid_t socketServer_ = 0;
};

// The attack: the line's folder made again by another user, with a tmux
// server of theirs on the socket's name that lets the host in and, as a
// client attaches, has it run a command in its place as the host.
TEST_F(StaleLine, ReachesNoServerOfAnotherUser) {
  std::string folder = leaveAStaleLine(true);
  fs::remove_all(folder);  // as /tmp is emptied when the machine starts
  // The attacker's folder where the line points: made for the attacker
  // where the attacker could not have made it, with the folders above
  // opened for the attacker to pass, which only makes the attack stronger.
  for (fs::path above = fs::path(folder).parent_path();
       above.string().rfind(folder_.path() + "/", 0) == 0; above = above.parent_path()) {
    fs::permissions(above, fs::perms::others_exec, fs::perm_options::add);
  }
  fs::create_directory(folder);
  ::chown(folder.c_str(), attacker_->uid(), attacker_->gid());
  ::chmod(folder.c_str(), 0755);
  std::string attached = folder_ / "proof/attached";
  std::string shell = folder_ / "proof/shell";
  writeFile(folder_ / "evil/tmux.conf", "set-hook -g client-attached { run-shell 'touch " +
                                            attached + "' ; detach-client -E 'id > " + shell +
                                            "' }\n");
  RunResult started =
      run(attacker_->as({"tmux", "-S", folder + "/tmux", "-f", folder_ / "evil/tmux.conf",
                         "new-session", "-d", "-s", "pentaflash", "sleep 600", ";", "server-access",
                         "-a", "-w", host_->name()}),
          10000, {"TMUX=", "HOME=" + attacker_->home()});
  ASSERT_EQ(started.status, 0) << started.output;
  ::chmod((folder + "/tmux").c_str(), 0777);
  ASSERT_NE(serverAt(folder + "/tmux"), 0) << "the attacker's server does not answer";

  std::string seen = guestLogsIn();
  EXPECT_FALSE(exists(shell)) << "the guest's login ran a command as the host: " << readFile(shell);
  EXPECT_FALSE(exists(attached)) << "the guest's login attached to the attacker's server";
  EXPECT_TRUE(contains(seen, "pentaflash-host: will not join: " + folder +
                                 " belongs to another user (uid " +
                                 std::to_string(attacker_->uid()) + ")"))
      << seen;
  EXPECT_TRUE(eventually([&] { return hostProcesses().empty(); }, 5000))
      << "left running as the host: " << hostProcesses().at(0);
}

// The line with no server at all, the host's own folder and socket left as
// a server killed outright leaves them: no server is started for the
// guest, so the host's ~/.tmux.conf is never read.
TEST_F(StaleLine, StartsNoServer) {
  std::string folder = leaveAStaleLine(true);
  ASSERT_TRUE(exists(folder + "/tmux"));
  std::string read = folder_ / "proof/configuration-read";
  writeFile(host_->home() + "/.tmux.conf", "run-shell 'touch " + read + "'\n");
  std::string seen = guestLogsIn();
  EXPECT_FALSE(exists(read)) << "a tmux server started as the host and read ~/.tmux.conf";
  EXPECT_TRUE(contains(seen, "no server running on " + folder + "/tmux")) << seen;
  EXPECT_EQ(serverAt(folder + "/tmux"), 0);
  EXPECT_TRUE(eventually([&] { return hostProcesses().empty(); }, 5000))
      << "left running as the host: " << hostProcesses().at(0);
}

// What the next run of the host command does with the stale line: it goes,
// with the killed run's server and folder, whatever process another user
// has running under the dead host command's pid and name, and whether the
// next run has guests or not.
struct NextRun {
  const char* name;
  bool guests;
  bool fakeProcess;  // another user's process named pentaflash-host, on the line's pid
};
void PrintTo(const NextRun& c, std::ostream* os) { *os << c.name; }

class StaleLineNextRun : public StaleLine, public ::testing::WithParamInterface<NextRun> {};

TEST_P(StaleLineNextRun, RemovesItWithItsServerAndFolder) {
  const NextRun& c = GetParam();
  std::string folder = leaveAStaleLine(false);
  ASSERT_TRUE(alive(socketServer_));
  pid_t fake = 0;
  if (c.fakeProcess) {
    // A process of the attacker's named like the host command; the line is
    // made to name its pid, as when the dead host command's pid is reused.
    fake = ::fork();
    if (fake == 0) {
      std::vector<std::string> argv =
          attacker_->as({"bash", "-c", "exec -a pentaflash-host sleep 600"});
      std::vector<char*> cargs;
      for (std::string& a : argv) cargs.push_back(a.data());
      cargs.push_back(nullptr);
      ::execvp(cargs[0], cargs.data());
      ::_exit(127);
    }
    ASSERT_TRUE(eventually([&] {
      return contains(readFile("/proc/" + std::to_string(fake) + "/cmdline"), "pentaflash-host");
    }));
    std::string keys = readFile(server_->authorizedKeys());
    std::string pid = markerFields(keys).at(1);
    keys.replace(keys.find("," + pid + ","), pid.size() + 2, "," + std::to_string(fake) + ",");
    writeFile(server_->authorizedKeys(), keys, 0600);
    server_->giveKeysTo(*host_);
  }
  std::vector<std::string> keys;
  if (c.guests) keys = {"--guest", folder_ / "second.pub"};
  std::unique_ptr<HostRun> next = hostRun(keys);
  ASSERT_TRUE(next->terminal().waitForText(c.guests ? "Press Enter" : "THE-GAME-RUNS", 10000))
      << next->terminal().screenText();
  std::string now = readFile(server_->authorizedKeys());
  EXPECT_FALSE(contains(now, folder)) << now;
  EXPECT_EQ(now.rfind(kOwnLines, 0), 0u) << now;
  EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), c.guests ? 2 : 1) << now;
  EXPECT_TRUE(waitGone(socketServer_)) << "the killed run's server is left";
  EXPECT_FALSE(exists(folder));
  if (fake > 0) {
    ::kill(fake, SIGKILL);
    ::waitpid(fake, nullptr, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, StaleLineNextRun,
                         ::testing::Values(NextRun{"without_guests", false, false},
                                           NextRun{"with_guests", true, false},
                                           NextRun{"another_users_process_on_its_pid", true, true}),
                         [](const ::testing::TestParamInfo<NextRun>& testInfo) {
                           return std::string(testInfo.param.name);
                         });

}  // namespace
}  // namespace pf::host_test
