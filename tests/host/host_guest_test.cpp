// SPDX-License-Identifier: MIT
// Guests and watchers over a real sshd on 127.0.0.1: what they see and what
// their keys do, what their logins cannot do (commands, forwarding, tmux's
// own keys), and that the session leaves no key line, server or process
// behind however it ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"

namespace pf::host_test {
namespace {

using e2e::PtyTerminal;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The host's own full-access key, which must stay as it is.
const std::string kOwnLines =
    "# this account's own keys\n"
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOwnHostsOwnKeyXXXXXXXXXXXXXXXXXXXXXXXXXXX me@laptop\n";

// The base64 part of a public key file.
std::string keyData(const std::string& pubFile) {
  // For "ssh-ed25519 AAAA guest@elsewhere" the first space is at 11, so start is 12, and the next
  // space at 16 gives a length of 4: "AAAA". A key file with no comment has no second space, and
  // the rest of the file would come back.
  std::string line = readFile(pubFile);
  size_t start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

// Processes of a login that are neither sshd itself nor the tmux client its
// forced command runs: a shell or any command a guest got to run.
std::vector<std::string> foreignLoginProcesses(const SshServer& server) {
  std::vector<std::string> found;
  for (const Process& p : server.sessions()) {
    if (p.command.rfind("sshd", 0) == 0) continue;
    if (contains(p.command, "tmux -N -f /dev/null -u -S ") &&
        contains(p.command, " attach-session")) {
      continue;
    }
    found.push_back(p.command);
  }
  return found;
}

class HostWithGuests : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<SshServer>(folder_);
    // Skipping here returns from SetUp(), and GoogleTest then does not run the test body, so no
    // test meets a server that is not there.
    if (!server_->unavailable().empty()) GTEST_SKIP() << server_->unavailable();
    makeKey(folder_ / "guest", "guest@elsewhere");
    makeKey(folder_ / "watcher", "watcher@elsewhere");
    // 0640 is not writeFile's default of 0644, so a host that rewrites the file and loses its mode
    // is noticed in expectNothingLeft().
    writeFile(server_->authorizedKeys(), kOwnLines, 0640);
  }

  std::vector<std::string> hostArgs() const {
    // The keys file's path is an element of its own, which lets the symlink test find it by value
    // and put another path in its place.
    return {"--quick",
            "--mute",
            "--guest",
            folder_ / "guest.pub",
            "--watcher",
            folder_ / "watcher.pub",
            "--authorized-keys",
            server_->authorizedKeys(),
            "--address",
            "127.0.0.1",
            "--port",
            std::to_string(server_->port())};
  }

  // The host command, up to its "Press Enter" with the guests' line shown.
  void startHost() {
    host_ = std::make_unique<HostRun>(folder_, withArgs(hostArgs()));
    ASSERT_TRUE(host_->terminal().waitForText("Press Enter", 10000))
        << host_->terminal().screenText();
    line_ = host_->terminal().screenText();
    ASSERT_TRUE(contains(
        line_, "ssh -t -p " + std::to_string(server_->port()) + " " + userName() + "@127.0.0.1"))
        << line_;
    EXPECT_TRUE(contains(line_, "(the SSH server's port " + std::to_string(server_->port()) +
                                    ", as given with --port)"))
        << line_;
    server = host_->serverPid();
    ASSERT_NE(server, 0);
    for (const Process& p : descendants(server)) {
      if (p.command.rfind("/bin/sh", 0) != 0) game = p.pid;
    }
    ASSERT_NE(game, 0);
  }

  // A login in a terminal of its own, exactly as the printed line has it.
  std::unique_ptr<PtyTerminal> connect(const std::string& identity,
                                       const std::vector<std::string>& extra = {},
                                       const std::string& agent = "none") {
    std::vector<std::string> command = guestCommand(line_, *server_, identity, agent);
    command.insert(command.end() - 1, extra.begin(), extra.end());
    e2e::PtyOptions options;
    options.program = command[0];
    options.args.assign(command.begin() + 1, command.end());
    options.folder = folder_.path();
    options.env = {"HOME=" + (folder_ / "home")};
    return std::make_unique<PtyTerminal>(options);
  }

  // Waits for text on one terminal while keeping the others read.
  bool waitText(PtyTerminal& t, const std::string& text, std::vector<PtyTerminal*> others = {},
                int timeoutMs = 10000) {
    // The host's terminal is added every time, so callers name only the other guests and watchers.
    // A program whose pseudo-terminal nobody reads blocks once the buffer is full, which could
    // hold up the session under test.
    others.push_back(&host_->terminal());
    return t.waitUntil(
        [&] {
          for (PtyTerminal* other : others) {
            // The awaited terminal is left to waitUntil(), also when it is the host's own and was
            // added above.
            if (other != &t) other->pump(0);
          }
          return contains(t.screenText(), text);
        },
        timeoutMs);
  }

  int windows() const {
    // tmux prints one line per window, so newlines are counted. With -a the windows of every
    // session on the server count, and a window opened in a new session would show as well.
    std::string listed = host_->tmux({"list-windows", "-a"}).output;
    return static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
  }
  int clients() const {
    std::string listed = host_->tmux({"list-clients"}).output;
    return static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
  }

  // Nothing of the session is left: the key lines gone (the file as it
  // was, mode too), no server, no game, no session folder.
  void expectNothingLeft() {
    EXPECT_EQ(readFile(server_->authorizedKeys()), kOwnLines);
    EXPECT_EQ(fileMode(server_->authorizedKeys()), 0640);
    EXPECT_TRUE(waitGone(server)) << "the tmux server is still running";
    EXPECT_TRUE(waitGone(game)) << "the game is still running";
    EXPECT_EQ(folderEntries(host_->runtimeFolder()), std::vector<std::string>{});
    std::vector<std::string> left = folderEntries(folder_ / "sshd");
    for (const std::string& name : left) {
      if (name == ".authorized_keys.lock") continue;
      EXPECT_EQ(name.find(".authorized_keys."), std::string::npos) << "temporary file " << name;
    }
    // The lock beside the keys stays, and only this account may open it.
    EXPECT_EQ(fileMode(folder_ / "sshd/.authorized_keys.lock"), 0600);
  }

  // Members are destroyed in reverse order: the host goes first, while sshd and the keys file are
  // still there for its clean-up, then sshd, and the scratch folder last.
  ScratchFolder folder_;
  std::unique_ptr<SshServer> server_;
  std::unique_ptr<HostRun> host_;
  std::string line_;
  pid_t server = 0;
  pid_t game = 0;
};

TEST_F(HostWithGuests, TheGuestSeesTheTitleAndItsKeysPlayForTeamTwo) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  // The line each key gets: restricted, a terminal, a time after which it
  // no longer works, the one command: the host command itself, checking the
  // session's folder before it attaches.
  std::string keys = readFile(server_->authorizedKeys());
  EXPECT_EQ(keys.rfind(kOwnLines, 0), 0u) << keys;
  std::string folder = host_->sessionFolders().at(0);
  std::string command = "command=\"exec " + std::string(PENTAFLASH_HOST_BIN) + " --join " + folder;
  EXPECT_TRUE(contains(keys, command + "\" ssh-ed25519 " + keyData(folder_ / "guest.pub") +
                                 " pentaflash-host=" + machineName() + ","))
      << keys;
  EXPECT_TRUE(contains(keys, command + " --watch\" ssh-ed25519 " +
                                 keyData(folder_ / "watcher.pub") + " pentaflash-host="))
      << keys;
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 4) << keys;
  EXPECT_TRUE(contains(keys, "\nrestrict,pty,expiry-time=\"")) << keys;

  auto guest = connect(folder_ / "guest");
  ASSERT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS")) << guest->screenText();
  host_->terminal().send("\r");  // the host attaches too
  ASSERT_TRUE(waitText(host_->terminal(), "WOULD YOU LIKE INSTRUCTIONS", {guest.get()}))
      << host_->terminal().screenText();

  guest->send("n");
  ASSERT_TRUE(waitText(host_->terminal(), "TEAM 1>", {guest.get()}));
  guest->send("ALPHA\r");
  ASSERT_TRUE(waitText(host_->terminal(), "TEAM 2>", {guest.get()}));
  guest->send("BETA\r");
  ASSERT_TRUE(waitText(host_->terminal(), "ARE YOU SURE", {guest.get()}));
  EXPECT_TRUE(contains(host_->terminal().screenText(), "TEAM 2:BETA"))
      << host_->terminal().screenText();
  guest->send("y");
  ASSERT_TRUE(waitText(*guest, "press ENTER to begin ROUND 1")) << guest->screenText();
  guest->send("\r");
  guest->pump(500);
  guest->send("l");  // team 2's button
  ASSERT_TRUE(waitText(host_->terminal(), "ENTER WORD", {guest.get()}))
      << host_->terminal().screenText();
  // The claim is team 2's: a word not on the board costs team 2 its points.
  guest->send("zzzzz\r");
  ASSERT_TRUE(waitText(host_->terminal(), "-5", {guest.get()})) << host_->terminal().screenText();
  std::string row;
  for (int y = 1; y <= 25; ++y) {
    if (contains(host_->terminal().row(y), "-5")) row = host_->terminal().row(y);
  }
  EXPECT_GT(row.find("-5"), 40u) << "the points went to the left panel: " << row;
}

TEST_F(HostWithGuests, AWatcherSeesTheGameButItsKeysAreIgnored) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  auto watcher = connect(folder_ / "watcher");
  ASSERT_TRUE(waitText(*watcher, "WOULD YOU LIKE INSTRUCTIONS")) << watcher->screenText();
  auto guest = connect(folder_ / "guest");
  ASSERT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS", {watcher.get()}));

  // Both keys would change the screen or end the game if they got through, so an unchanged
  // question on the guest's screen means something.
  watcher->send("y");  // would show the instructions
  watcher->send("!");  // would quit
  // A full second for the watcher's keys to take effect before the screen is judged. Without it
  // the check could pass simply because it came too early.
  guest->pump(1000);
  watcher->pump(0);
  EXPECT_TRUE(contains(guest->screenText(), "WOULD YOU LIKE INSTRUCTIONS")) << guest->screenText();
  EXPECT_TRUE(alive(game));
  // The same question now takes the guest's answer, which shows that it was still open and that
  // the watcher's screen goes on following the game.
  guest->send("n");
  ASSERT_TRUE(waitText(*watcher, "TEAM 1>", {guest.get()})) << watcher->screenText();
  EXPECT_TRUE(contains(host_->tmux({"list-clients", "-F", "#{client_flags}"}).output, "read-only"));
}

// Keys that must do nothing, typed by a guest at the first team's name:
// tmux's prefix keys and their commands, the terminal's suspend and flow
// control. Afterwards the name is typed and the game goes on, with one
// window, the guest still attached and no process but the game's.
struct QuietKeys {
  // Used as the suffix of the test's name, where GoogleTest allows only letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
};
// GoogleTest finds this overload by argument type. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const QuietKeys& c, std::ostream* os) { *os << c.name; }

class HostGuestKeys : public HostWithGuests, public ::testing::WithParamInterface<QuietKeys> {};

TEST_P(HostGuestKeys, DoNothingButReachTheGameAsKeys) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  host_->terminal().send("\r");
  auto guest = connect(folder_ / "guest");
  ASSERT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS")) << guest->screenText();
  guest->send("n");
  ASSERT_TRUE(waitText(*guest, "TEAM 1>")) << guest->screenText();
  // Taken at the "TEAM 1>" prompt, before the keys are sent, so that any process they start or
  // replace shows up in the comparison further down.
  std::vector<Process> gameBefore = descendants(server);
  int clientsBefore = clients();

  guest->send(GetParam().bytes);
  guest->pump(700);
  // This is the real probe: with a tmux prompt or copy mode open the letters would not get to the
  // game, and with the output held by Ctrl-S the next prompt would not be drawn.
  guest->send("AB\r");
  ASSERT_TRUE(waitText(*guest, "TEAM 2>")) << guest->screenText();
  // Looks up the game's state letter in /proc afresh at each call. 'T' is a process stopped by job
  // control, as Ctrl-Z would do, and '?' means that the game is no longer below the server.
  auto state = [&] {
    for (const Process& p : descendants(server)) {
      if (p.pid == game) return p.state;
    }
    return '?';
  };
  EXPECT_NE(state(), 'T') << "the game is stopped";
  EXPECT_NE(state(), '?') << "the game has gone";
  EXPECT_EQ(windows(), 1);
  // A detach would lower the number of clients, even though the game itself went on undisturbed.
  EXPECT_EQ(clients(), clientsBefore) << host_->tmux({"list-clients"}).output;
  std::vector<Process> gameAfter = descendants(server);
  // Has to be an ASSERT, because the loop below uses one index for both lists.
  ASSERT_EQ(gameAfter.size(), gameBefore.size());
  for (size_t i = 0; i < gameAfter.size(); ++i) {
    // Equal pids, not just equal numbers, so a process that ended and was started again is
    // noticed.
    EXPECT_EQ(gameAfter[i].pid, gameBefore[i].pid) << gameAfter[i].command;
  }
  EXPECT_EQ(foreignLoginProcesses(*server_), std::vector<std::string>{});
  // The game goes on from the guest's keyboard.
  guest->send("CD\r");
  EXPECT_TRUE(waitText(*guest, "ARE YOU SURE")) << guest->screenText();
}

// Some byte strings are split because a hex escape takes in every hex digit after it: "\x02c"
// would be the single byte 0x2c, a comma, not Ctrl-B and then "c". "\x02:" needs no split, since
// ":" is not a hex digit.
INSTANTIATE_TEST_SUITE_P(Quiet, HostGuestKeys,
                         ::testing::Values(QuietKeys{"ctrl_z", "\x1a"},
                                           QuietKeys{"ctrl_z_twice", "\x1a\x1a"},
                                           QuietKeys{"ctrl_s", "\x13"},
                                           QuietKeys{"prefix_new_window",
                                                     "\x02"
                                                     "c"},
                                           QuietKeys{"prefix_command_prompt", "\x02:new-window"},
                                           QuietKeys{"prefix_detach",
                                                     "\x02"
                                                     "d"},
                                           QuietKeys{"prefix_kill_server", "\x02:kill-server"},
                                           QuietKeys{"screen_prefix",
                                                     "\x01"
                                                     "c"},
                                           QuietKeys{"meta_keys",
                                                     "\x1b"
                                                     "c\x1b:"},
                                           QuietKeys{"prefix_copy_mode", "\x02["}),
                         [](const ::testing::TestParamInfo<QuietKeys>& testInfo) {
                           return testInfo.param.name;
                         });

// A command asked of the forced login: never run. Without a terminal the
// login fails; with one it only attaches to the game.
struct RemoteCommand {
  const char* name;
  std::vector<std::string> options;     // ssh options before the address
  std::vector<std::string> command;     // after it
  bool terminal;                        // -t: the guest gets the game
  // tmux's complaint when it is told to attach without a terminal. Seeing it shows that the forced
  // command ran in place of the one asked for.
  std::string says = "not a terminal";  // without -t: why the login fails
};
void PrintTo(const RemoteCommand& c, std::ostream* os) { *os << c.name; }

class HostRemoteCommands : public HostWithGuests,
                           public ::testing::WithParamInterface<RemoteCommand> {};

TEST_P(HostRemoteCommands, NeverRun) {
  const RemoteCommand& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(startHost());
  std::string marker = folder_ / "ran";
  std::vector<std::string> command = guestCommand(line_, *server_, folder_ / "guest");
  // Without -t and with input from /dev/null the login gets no terminal. The erase needs a "-t"
  // among the words, which startHost() has checked in the printed line.
  if (!c.terminal) command.erase(std::find(command.begin(), command.end(), "-t"));
  command.insert(command.end() - 1, c.options.begin(), c.options.end());
  // Words after the address are the remote command. Each one is copied because MARKER is replaced
  // in it: in "sh -c 'touch MARKER'" it is found at 13, and its 6 letters give way to the path,
  // inside the quotes.
  for (std::string word : c.command) {
    if (size_t at = word.find("MARKER"); at != std::string::npos) word.replace(at, 6, marker);
    command.push_back(word);
  }
  if (c.terminal) {
    e2e::PtyOptions options;
    options.program = command[0];
    options.args.assign(command.begin() + 1, command.end());
    options.env = {"HOME=" + (folder_ / "home")};
    PtyTerminal guest(options);
    ASSERT_TRUE(waitText(guest, "WOULD YOU LIKE INSTRUCTIONS")) << guest.screenText();
    // Typed as if a shell were listening. In the game these are only keys, so neither the output
    // of id nor the marker file may appear.
    guest.send("id; touch " + marker + "\r");
    guest.pump(500);
    EXPECT_FALSE(contains(guest.screenText(), "uid=")) << guest.screenText();
    EXPECT_EQ(foreignLoginProcesses(*server_), std::vector<std::string>{});
    // The guest must leave here, since the check below expects that no process of any login is
    // left.
    guest.hangUp();
  } else {
    RunResult result = run(command);
    EXPECT_NE(result.status, 0) << result.output;
    EXPECT_FALSE(contains(result.output, "uid=")) << result.output;
    // The sftp case has an empty text, which is found in any output, so there only the exit status
    // and the checks around it decide.
    EXPECT_TRUE(contains(result.output, c.says)) << result.output;
  }
  EXPECT_FALSE(exists(marker)) << "the guest's command ran";
  EXPECT_EQ(windows(), 1);
  // Every process of the login ends with it; none ran as the host.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->sessions().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server_->sessions().size(), 0u);
  // A guest leaving, or failing to get in, must not end the game for the others.
  EXPECT_TRUE(alive(game));
}

// ssh joins the words after the address with spaces, so the "sh" case passes its whole line as one
// word to keep the inner quotes. With -s the word after the address names a subsystem, not a
// command.
INSTANTIATE_TEST_SUITE_P(
    Asked, HostRemoteCommands,
    ::testing::Values(RemoteCommand{"id", {}, {"id"}, false},
                      RemoteCommand{"touch", {}, {"touch", "MARKER"}, false},
                      RemoteCommand{"sh", {}, {"sh -c 'touch MARKER'"}, false},
                      RemoteCommand{"sftp_subsystem", {"-s"}, {"sftp"}, false, ""},
                      RemoteCommand{"id_with_terminal", {}, {"id"}, true},
                      RemoteCommand{"sh_with_terminal", {}, {"sh"}, true}),
    [](const ::testing::TestParamInfo<RemoteCommand>& testInfo) { return testInfo.param.name; });

// A listening socket on 127.0.0.1 that counts the connections it is offered.
class Listener {
 public:
  Listener() {
    // Non-blocking, so that offered() returns at once when nobody has connected.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    // The address was bound with port 0, which lets the system choose a free port, and
    // getsockname() reads back which one it was.
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  bool offered() {
    // The system completes connections into the queue by itself, so one made earlier is still
    // found here. Each call takes one connection off the queue.
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Whether a TCP connection to 127.0.0.1:port carries data or even stays
// open: connects, waits a little and reads.
bool connectionWorks(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A completed handshake is enough for true, and nothing is sent or read. False therefore means
  // that nobody accepts connections on that port.
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

TEST_F(HostWithGuests, LocalForwardingOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  Listener target;
  int local = freePort();
  auto guest =
      connect(folder_ / "guest",
              {"-L", std::to_string(local) + ":127.0.0.1:" + std::to_string(target.port())});
  ASSERT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS")) << guest->screenText();
  // ssh listens on its side; the server refuses the channel.
  connectionWorks(local);
  // The result of the call above is not used: ssh itself accepts on the local port, whatever the
  // server decides. What counts is whether a connection has reached the target after a second.
  guest->pump(1000);
  EXPECT_FALSE(target.offered()) << "the forwarded connection reached its target";
  EXPECT_EQ(foreignLoginProcesses(*server_), std::vector<std::string>{});
}

TEST_F(HostWithGuests, RemoteForwardingIsRefused) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  Listener target;
  int remote = freePort();
  std::vector<std::string> command = guestCommand(line_, *server_, folder_ / "guest");
  command.erase(std::find(command.begin(), command.end(), "-t"));
  // -N asks for no command, so only the forwarding is tried. ExitOnForwardFailure makes ssh exit
  // with an error when it is refused; otherwise it would stay connected until run() killed it.
  std::vector<std::string> options = {
      "-N", "-o", "ExitOnForwardFailure=yes", "-R",
      std::to_string(remote) + ":127.0.0.1:" + std::to_string(target.port())};
  command.insert(command.end() - 1, options.begin(), options.end());
  RunResult result = run(command, 15000);
  EXPECT_NE(result.status, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "forwarding failed")) << result.output;
  EXPECT_FALSE(connectionWorks(remote)) << "sshd listens for the guest";
  EXPECT_FALSE(target.offered());
}

TEST_F(HostWithGuests, AgentForwardingGivesNoSocket) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  std::string agent = folder_ / "agent.socket";
  RunResult started = run({"ssh-agent", "-a", agent, "-s"});
  ASSERT_EQ(started.status, 0) << started.output;
  // The agent's pid, to end it afterwards.
  size_t at = started.output.find("SSH_AGENT_PID=");
  ASSERT_NE(at, std::string::npos) << started.output;
  // "SSH_AGENT_PID=" is 14 characters long, and stoi() stops at the first character that is not a
  // digit: "SSH_AGENT_PID=4321; export" gives 4321.
  pid_t agentPid = std::stoi(started.output.substr(at + 14));
  auto socketsNow = [] {
    std::vector<std::string> found;
    for (const std::string& name : folderEntries("/tmp")) {
      if (name.rfind("ssh-", 0) == 0) found.push_back(name);
    }
    return found;
  };
  // Taken after the agent has started, so that whatever it may have put in /tmp itself is in both
  // lists.
  std::vector<std::string> before = socketsNow();
  auto guest = connect(folder_ / "guest", {"-A"}, agent);
  // Only remembered here and asserted after the agent has been ended, because a failing ASSERT
  // would leave the test at once and the agent running.
  bool shown = waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS");
  guest->pump(500);
  std::vector<std::string> during = socketsNow();
  ::kill(agentPid, SIGTERM);
  ASSERT_TRUE(shown) << guest->screenText();
  EXPECT_EQ(during, before) << "sshd made an agent socket for the guest";
  EXPECT_EQ(foreignLoginProcesses(*server_), std::vector<std::string>{});
}

TEST_F(HostWithGuests, WhenTheGameEndsEveryConnectionEndsAndTheLinesGo) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  auto guest = connect(folder_ / "guest");
  ASSERT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS")) << guest->screenText();
  auto watcher = connect(folder_ / "watcher");
  ASSERT_TRUE(waitText(*watcher, "WOULD YOU LIKE INSTRUCTIONS", {guest.get()}));
  host_->terminal().send("\r");
  ASSERT_TRUE(
      waitText(host_->terminal(), "WOULD YOU LIKE INSTRUCTIONS", {guest.get(), watcher.get()}));

  guest->send("!");  // the game's own quit, from the guest
  for (PtyTerminal* t : {&host_->terminal(), guest.get(), watcher.get()}) {
    std::optional<int> status = t->waitExit(10000);
    // Each of the three has to exit by itself. Any exit status will do, but not death by a signal.
    EXPECT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  }
  expectNothingLeft();
  EXPECT_EQ(server_->sessions().size(), 0u);
  // The key no longer logs in.
  std::vector<std::string> again = guestCommand(line_, *server_, folder_ / "guest");
  again.erase(std::find(again.begin(), again.end(), "-t"));
  RunResult refused = run(again);
  EXPECT_NE(refused.status, 0);
  // ssh's message when no key is accepted. If the line were still there, the login would get in
  // and fail with tmux's "not a terminal" instead.
  EXPECT_TRUE(contains(refused.output, "Permission denied")) << refused.output;
}

TEST_F(HostWithGuests, AGuestsCtrlCEndsTheGameForEveryone) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  host_->terminal().send("\r");
  auto guest = connect(folder_ / "guest");
  ASSERT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS")) << guest->screenText();
  auto watcher = connect(folder_ / "watcher");
  ASSERT_TRUE(waitText(*watcher, "WOULD YOU LIKE INSTRUCTIONS", {guest.get()}));
  guest->send("\x03");
  std::optional<int> status = host_->terminal().waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  // SIGINT is 2, so 130 is expected: the host command passes on how the game ended.
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGINT) << "the game's status after Ctrl-C";
  EXPECT_TRUE(guest->waitExit(10000).has_value());
  EXPECT_TRUE(watcher->waitExit(10000).has_value());
  expectNothingLeft();
}

// Each line stops working by itself 12 hours after it was written, in
// case no cleanup reaches it: sshd then refuses the key.
TEST_F(HostWithGuests, ALineLetsNoOneInPastItsExpiryTime) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  std::string keys = readFile(server_->authorizedKeys());
  const std::string option = "expiry-time=\"";
  size_t at = keys.find(option);
  ASSERT_NE(at, std::string::npos) << keys;
  std::string stamp = keys.substr(at + option.size(), 13);  // YYYYMMDDHHMMZ, in UTC
  ASSERT_EQ(stamp.back(), 'Z') << stamp;
  std::tm written{};
  ASSERT_NE(::strptime(stamp.c_str(), "%Y%m%d%H%M", &written), nullptr) << stamp;
  double hours = std::difftime(::timegm(&written), std::time(nullptr)) / 3600;
  EXPECT_GT(hours, 11.9) << stamp;
  EXPECT_LE(hours, 12.0) << stamp;
  // Until then the key logs in (without a terminal, tmux refuses to attach).
  std::vector<std::string> login = guestCommand(line_, *server_, folder_ / "guest");
  login.erase(std::find(login.begin(), login.end(), "-t"));
  RunResult before = run(login);
  EXPECT_TRUE(contains(before.output, "not a terminal")) << before.output;
  // The same lines once their time has passed.
  for (size_t next = keys.find(option); next != std::string::npos;
       next = keys.find(option, next + 1)) {
    keys.replace(next + option.size(), 12, "202001010000");
  }
  writeFile(server_->authorizedKeys(), keys, 0640);
  RunResult after = run(login);
  EXPECT_NE(after.status, 0);
  EXPECT_TRUE(contains(after.output, "Permission denied")) << after.output;
  EXPECT_TRUE(contains(server_->log(), "Refused by key options")) << server_->log();
}

TEST_F(HostWithGuests, AKeysFileReachedThroughALinkIsEditedWhereItLies) {
  // authorized_keys as a link to a file elsewhere: the link stays a link.
  std::string target = folder_ / "keys_elsewhere";
  writeFile(target, kOwnLines, 0600);
  std::string link = folder_ / "linked_keys";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // startHost() is not used here, and nobody logs in: this host gets the link in place of sshd's
  // keys file, and only what happens to link and target matters.
  std::vector<std::string> args = hostArgs();
  *std::find(args.begin(), args.end(), server_->authorizedKeys()) = link;
  {
    // The inner block ends this host: its destructor closes the terminal and ends the session, and
    // the checks after the block see the file as the host left it.
    HostRun host(folder_, withArgs(args));
    ASSERT_TRUE(host.terminal().waitForText("Press Enter", 10000)) << host.terminal().screenText();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(contains(readFile(target), keyData(folder_ / "guest.pub")));
    EXPECT_EQ(fileMode(target), 0600);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFile(target), kOwnLines);
}

// The host command ended by a signal, before it attaches or while it is
// attached with a guest in: it still ends the game, and every guest's
// connection, and removes its lines.
struct Ending {
  const char* name;
  bool attached;
  int signal;  // 0: the host's terminal is closed
};
void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class HostEnded : public HostWithGuests, public ::testing::WithParamInterface<Ending> {};

TEST_P(HostEnded, LeavesNoLineNoServerNoGame) {
  const Ending& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(startHost());
  // Declared outside the block below so that the guest stays connected while the host is being
  // ended.
  std::unique_ptr<PtyTerminal> guest;
  if (c.attached) {
    host_->terminal().send("\r");
    guest = connect(folder_ / "guest");
    ASSERT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS")) << guest->screenText();
    ASSERT_TRUE(waitText(host_->terminal(), "WOULD YOU LIKE INSTRUCTIONS", {guest.get()}));
  }
  if (c.signal != 0) {
    ::kill(host_->terminal().programPid(), c.signal);
  } else {
    host_->terminal().hangUp();
  }
  std::optional<int> status = host_->terminal().waitExit(10000);
  ASSERT_TRUE(status.has_value());
  if (c.signal != 0) {
    // For SIGTERM, which is 15, the status must be 143. A plain exit also shows that the host
    // caught the signal and cleaned up, since a process killed by it would not count as exited.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + c.signal)
        << e2e::describeStatus(status);
  }
  if (guest) {
    std::optional<int> guestStatus = guest->waitExit(10000);
    EXPECT_TRUE(guestStatus.has_value()) << "the guest is still connected";
  }
  expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Steps, HostEnded,
                         ::testing::Values(Ending{"waiting_SIGINT", false, SIGINT},
                                           Ending{"waiting_SIGTERM", false, SIGTERM},
                                           Ending{"waiting_SIGHUP", false, SIGHUP},
                                           Ending{"waiting_terminal_closed", false, 0},
                                           Ending{"attached_SIGINT", true, SIGINT},
                                           Ending{"attached_SIGTERM", true, SIGTERM},
                                           Ending{"attached_SIGHUP", true, SIGHUP},
                                           Ending{"attached_terminal_closed", true, 0}),
                         [](const ::testing::TestParamInfo<Ending>& testInfo) {
                           return testInfo.param.name;
                         });

TEST_F(HostWithGuests, AHostKilledOutrightIsCleanedUpByTheNextRun) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  pid_t firstServer = server;
  pid_t firstGame = game;
  std::vector<std::string> firstFolders = host_->sessionFolders();
  // The host command and what would end its session, at once.
  ::kill(-host_->terminal().programPid(), SIGKILL);
  ASSERT_TRUE(host_->terminal().waitExit(10000).has_value());
  ASSERT_TRUE(contains(readFile(server_->authorizedKeys()), "pentaflash-host="))
      << "nothing to clean up";

  // A line of another machine's session is not this machine's to judge.
  std::string foreign =
      "restrict,pty,expiry-time=\"209901010000Z\",command=\"exec /usr/games/pentaflash-host "
      "--join /x\" "
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIForeignMachineKeyXXXXXXXXXXXXXXXXXXXXXXX "
      "pentaflash-host=another-machine,1,/x,guest\n";
  writeFile(server_->authorizedKeys(), readFile(server_->authorizedKeys()) + foreign, 0640);

  ScratchFolder second;
  HostRun next(second, withArgs(hostArgs()));
  ASSERT_TRUE(next.terminal().waitForText("Press Enter", 10000)) << next.terminal().screenText();
  std::string keys = readFile(server_->authorizedKeys());
  EXPECT_EQ(keys.rfind(kOwnLines, 0), 0u) << keys;
  EXPECT_TRUE(contains(keys, foreign)) << keys;
  EXPECT_FALSE(contains(keys, firstFolders.at(0))) << keys;
  EXPECT_TRUE(contains(keys, next.sessionFolders().at(0))) << keys;
  EXPECT_TRUE(waitGone(firstServer)) << "the killed host's server is left";
  EXPECT_TRUE(waitGone(firstGame));
  EXPECT_FALSE(exists(firstFolders.at(0)));
  next.terminal().hangUp();
  next.terminal().waitExit(10000);
  EXPECT_EQ(readFile(server_->authorizedKeys()), kOwnLines + foreign);
}

TEST_F(HostWithGuests, TwoHostsNeverClash) {
  ASSERT_NO_FATAL_FAILURE(startHost());
  // A second host with its own guest key, on the same keys file and the
  // same runtime folder.
  makeKey(folder_ / "second_guest", "second@elsewhere");
  HostRun second(folder_, withArgs({"--quick", "--mute", "--guest", folder_ / "second_guest.pub",
                                    "--authorized-keys", server_->authorizedKeys(), "--address",
                                    "127.0.0.1", "--port", std::to_string(server_->port())}));
  ASSERT_TRUE(second.terminal().waitForText("Press Enter", 10000))
      << second.terminal().screenText();
  // The runtime folder is derived from the scratch folder, so both sessions lie side by side in
  // it, each in a folder of its own.
  EXPECT_EQ(host_->sessionFolders().size(), 2u);

  // A third offering the first one's guest key is refused: sshd would take
  // the first line with that key, so its guest would land in another game.
  std::string before = readFile(server_->authorizedKeys());
  {
    // Uses the same arguments as the first host, so both its guest and its watcher key are already
    // taken. It must give up by itself, leaving the keys file and the session folders as they
    // were.
    HostRun third(folder_, withArgs(hostArgs()));
    std::optional<int> status = third.terminal().waitExit(10000);
    ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_TRUE(contains(third.terminal().screenText(), "another running session's"))
        << third.terminal().screenText();
  }
  EXPECT_EQ(readFile(server_->authorizedKeys()), before);
  EXPECT_EQ(host_->sessionFolders().size(), 2u);

  // The first ends; the second's guest still gets in, to the second game.
  host_->terminal().send("\r");
  ASSERT_TRUE(waitText(host_->terminal(), "WOULD YOU LIKE INSTRUCTIONS", {&second.terminal()}));
  host_->terminal().send("!");
  ASSERT_TRUE(host_->terminal().waitExit(10000).has_value());
  EXPECT_TRUE(waitGone(server));
  std::string keys = readFile(server_->authorizedKeys());
  // Two lines are the host's own, a comment and a key, and the third is the second session's guest
  // line. That host was given no watcher.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 3) << keys;
  EXPECT_TRUE(contains(keys, keyData(folder_ / "second_guest.pub"))) << keys;
  // connect() uses the line printed by the first host, which still fits because both have the same
  // address, port and account. The key alone decides which game the login gets.
  auto guest = connect(folder_ / "second_guest");
  EXPECT_TRUE(waitText(*guest, "WOULD YOU LIKE INSTRUCTIONS", {&second.terminal()}))
      << guest->screenText();
  second.terminal().hangUp();
  second.terminal().waitExit(10000);
  guest->waitExit(10000);
  EXPECT_EQ(readFile(server_->authorizedKeys()), kOwnLines);
}

}  // namespace
}  // namespace pf::host_test
