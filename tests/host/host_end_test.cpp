// SPDX-License-Identifier: MIT
// How a session ends when the host command does not end by itself: its
// terminal window closed under its shell, the command killed outright,
// signals arriving all through the end. Whatever happens, nothing of the
// session outlives the command for long: no tmux client, server or game,
// no guest's connection, no key line, no folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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

// A process holding a lock on path with flock(1), as argv's prefix has it
// run (another account's, say), until the object goes.
class LockHolder {
 public:
  LockHolder(const std::string& path, const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {"flock", path, "sleep", "60"});
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> cargs;
      for (std::string& a : argv) cargs.push_back(a.data());
      cargs.push_back(nullptr);
      ::execvp(cargs[0], cargs.data());
      ::_exit(127);
    }
    // Held once a try of our own fails.
    holds_ = eventually([&] { return run({"flock", "-n", path, "true"}).status != 0; }, 5000);
  }
  ~LockHolder() {
    for (const Process& p : descendants(pid_)) ::kill(p.pid, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool holds() const { return holds_; }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

// The keys' folder readable by others, as a ~/.ssh of mode 755 is (sshd
// accepts it): another user holding a lock on the folder, or on the keys
// file itself, keeps nothing from being added or removed.
TEST(HostKeysLock, NoOtherUserCanKeepTheKeysFromGoing) {
  if (::geteuid() != 0) GTEST_SKIP() << "holding a lock as another user needs root";
  ScratchFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  fs::create_directories(folder / "ssh");
  fs::permissions(folder / "ssh", fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  std::string keys = folder / "ssh/authorized_keys";
  writeFile(keys, kOwnLines, 0644);
  makeKey(folder / "guest", "guest@elsewhere");
  const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", "--"};
  LockHolder onTheFolder(folder / "ssh", nobody);
  LockHolder onTheFile(keys, nobody);
  ASSERT_TRUE(onTheFolder.holds() && onTheFile.holds()) << "user 65534 holds no lock";

  HostRun host(folder, withArgs({"--quick", "--mute", "--guest", folder / "guest.pub",
                                 "--authorized-keys", keys}));
  ASSERT_TRUE(host.terminal().waitForText("Press Enter", 15000)) << joinedRows(host.terminal());
  EXPECT_TRUE(contains(readFile(keys), " pentaflash-host=")) << readFile(keys);
  // The lock beside the keys: this account's alone.
  std::string lock = folder / "ssh/.authorized_keys.lock";
  EXPECT_EQ(fileMode(lock), 0600);
  std::vector<std::string> tryIt = nobody;
  tryIt.insert(tryIt.end(), {"flock", "-n", lock, "true"});
  RunResult others = run(tryIt);
  EXPECT_NE(others.status, 0);
  EXPECT_TRUE(contains(others.output, "Permission denied")) << others.output;

  host.terminal().hangUp();
  std::optional<int> status = host.terminal().waitExit(15000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(readFile(keys), kOwnLines);
  EXPECT_EQ(fileMode(keys), 0644);
  EXPECT_EQ(folderEntries(host.runtimeFolder()), std::vector<std::string>{});
}

// Where the lines cannot be removed (here a process of the account's own
// holds the lock through the end), the host says so loudly, with how to
// remove them, and ends with status 1; the next run removes them.
TEST(HostKeysLock, LinesLeftBehindAreToldLoudlyAndGoWithTheNextRun) {
  ScratchFolder folder;
  std::string keys = folder / "keys";
  writeFile(keys, kOwnLines, 0600);
  makeKey(folder / "guest", "guest@elsewhere");
  HostRun host(folder, withArgs({"--quick", "--mute", "--guest", folder / "guest.pub",
                                 "--authorized-keys", keys}));
  ASSERT_TRUE(host.terminal().waitForText("Press Enter", 10000)) << host.terminal().screenText();
  std::string session = host.sessionFolders().at(0);
  std::string lock = folder / ".keys.lock";
  auto holder = std::make_unique<LockHolder>(lock);
  ASSERT_TRUE(holder->holds());
  host.terminal().send("\r");
  ASSERT_TRUE(host.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000));
  host.terminal().send("!");  // the game's own end
  std::optional<int> status = host.terminal().waitExit(20000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  std::string said = joinedRows(host.terminal());
  for (const std::string& part : std::vector<std::string>{
           "pentaflash-host: cannot lock " + keys + ": a process of this account has held " + lock +
               " for 10 s",
           "pentaflash-host: WARNING: the guests' keys were NOT removed from " + keys + ".",
           "pentaflash-host=" + machineName() + ",", "," + session + ",guest (or ,watcher)",
           "or run pentaflash-host again once this is fixed:"}) {
    EXPECT_TRUE(contains(said, part)) << part << "\nin: " << host.terminal().screenText();
  }
  EXPECT_TRUE(contains(readFile(keys), "," + session + ",guest")) << readFile(keys);

  holder.reset();
  HostRun next(folder, withArgs({"--quick", "--mute", "--authorized-keys", keys}));
  ASSERT_TRUE(next.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000));
  EXPECT_EQ(readFile(keys), kOwnLines);
}

// A 64 KiB file system in a mount namespace of this test process's own,
// which the host command it starts shares; unmounted when it goes.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
               ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k,mode=700") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  // Writes a file until no room is left.
  void fill() const {
    std::ofstream filler(at_ + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

// The authorized keys file on a full file system, at the start and at the
// end: the command says what failed and what is left of its lines, and
// leaves the file whole.
struct FullDisk {
  const char* name;
  bool atTheEnd;  // full only once the lines are in; otherwise from the start
};
void PrintTo(const FullDisk& c, std::ostream* os) { *os << c.name; }

class HostFullDisk : public ::testing::TestWithParam<FullDisk> {};

TEST_P(HostFullDisk, SaysWhatFailedAndWhatIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  ScratchFolder folder;
  SmallFileSystem disk(folder / "ssh");
  if (!disk.mounted()) GTEST_SKIP() << "no mount namespace of its own here";
  std::string keys = folder / "ssh/authorized_keys";
  writeFile(keys, kOwnLines, 0600);
  makeKey(folder / "guest", "guest@elsewhere");
  if (!GetParam().atTheEnd) disk.fill();
  HostRun host(folder, withArgs({"--quick", "--mute", "--guest", folder / "guest.pub",
                                 "--authorized-keys", keys}));
  std::string expected;
  if (GetParam().atTheEnd) {
    ASSERT_TRUE(host.terminal().waitForText("Press Enter", 10000)) << host.terminal().screenText();
    expected = readFile(keys);
    ASSERT_TRUE(contains(expected, " pentaflash-host=")) << expected;
    disk.fill();
    host.terminal().send("\r");
    ASSERT_TRUE(host.terminal().waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000));
    host.terminal().send("!");  // the game's own end
  } else {
    expected = kOwnLines;
  }
  std::optional<int> status = host.terminal().waitExit(20000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  std::string said = joinedRows(host.terminal());
  EXPECT_TRUE(contains(said, "pentaflash-host: cannot write " + keys + ": No space left on device"))
      << host.terminal().screenText();
  EXPECT_EQ(contains(said, "WARNING: the guests' keys were NOT removed from " + keys + "."),
            GetParam().atTheEnd)
      << host.terminal().screenText();
  EXPECT_EQ(contains(said, "Remove the lines that end in"), GetParam().atTheEnd)
      << host.terminal().screenText();
  EXPECT_FALSE(contains(said, "another running session")) << host.terminal().screenText();
  EXPECT_EQ(readFile(keys), expected);
  EXPECT_EQ(folderEntries(folder / "ssh"),
            (std::vector<std::string>{".authorized_keys.lock", "authorized_keys", "filler"}));
  EXPECT_EQ(folderEntries(host.runtimeFolder()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Times, HostFullDisk,
                         ::testing::Values(FullDisk{"at_the_start", false},
                                           FullDisk{"at_the_end", true}),
                         [](const ::testing::TestParamInfo<FullDisk>& testInfo) {
                           return std::string(testInfo.param.name);
                         });

}  // namespace
}  // namespace pf::host_test
