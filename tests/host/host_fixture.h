// SPDX-License-Identifier: MIT
// The real parts behind pentaflash-host's tests: a scratch folder, the host
// command in a pseudo-terminal, queries to its private tmux server, an sshd
// of the test's own on 127.0.0.1 and SSH clients that never read the
// machine's own configuration or ~/.ssh.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pty_terminal.h"

namespace pf::host_test {

// A folder under /tmp, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;     // the exit status, or 128 + the signal
  std::string output;  // standard output and standard error together
};

// Runs a program with its input from /dev/null and waits for it (killed
// after timeoutMs).
RunResult run(const std::vector<std::string>& argv, int timeoutMs = 20000,
              const std::vector<std::string>& env = {});

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text, int mode = 0644);
bool exists(const std::string& path);
int fileMode(const std::string& path);
// The names in a folder (empty when it does not exist).
std::vector<std::string> folderEntries(const std::string& path);

// A running process as /proc shows it.
struct Process {
  pid_t pid = 0;
  char state = '?';
  std::string command;  // the command line, arguments joined by spaces
};
// Every process below pid (children, their children, ...).
std::vector<Process> descendants(pid_t pid);
bool alive(pid_t pid);
// Waits until pid has gone, up to timeoutMs.
bool waitGone(pid_t pid, int timeoutMs = 5000);
// Waits until cond holds, up to timeoutMs; cond's last result.
bool eventually(const std::function<bool()>& cond, int timeoutMs = 10000);

// The game's files in a play folder.
void copyGameFiles(const std::string& folder);

// A new ed25519 key pair: path (private) and path.pub.
void makeKey(const std::string& path, const std::string& comment);

// The account the tests run as, who is also the host.
std::string userName();
// This machine's name (uname -n), which the host command's lines carry.
std::string machineName();

// A local account made for one test, as root: a name of this test run's
// own, a home folder given, and "*" for a password, so that sshd lets its
// keys in. Removed with its group when the object goes; accounts left by a
// test run that was killed go when the next one is made.
class LocalUser {
 public:
  LocalUser(const std::string& role, const std::string& home);
  ~LocalUser();
  LocalUser(const LocalUser&) = delete;
  LocalUser& operator=(const LocalUser&) = delete;
  // Empty when the account exists; otherwise why not (for GTEST_SKIP).
  const std::string& unavailable() const { return unavailable_; }
  const std::string& name() const { return name_; }
  const std::string& home() const { return home_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // argv run as this account.
  std::vector<std::string> as(const std::vector<std::string>& argv) const;

 private:
  std::string name_;
  std::string home_;
  std::string unavailable_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Gives path, and everything in it, to the account.
void giveTo(const std::string& path, const LocalUser& user);

// A copy of the built host command in folder/bin, beside stand-ins for the
// two games that run script (a shell script's text); its path.
std::string installHostCommand(const ScratchFolder& folder, const std::string& script);

// The host command in a pseudo-terminal: its runtime folder is
// folder/run, its home folder/home, and TMUX is set as inside another tmux.
struct HostOptions {
  std::vector<std::string> args;
  std::string program;  // default: the built pentaflash-host
  int rows = 25;
  int cols = 80;
  std::vector<std::string> env;     // more settings, replacing the ones above
  const LocalUser* user = nullptr;  // run as this account (default: the tests')
};
// Options with only the command line set.
inline HostOptions withArgs(std::vector<std::string> args) {
  HostOptions options;
  options.args = std::move(args);
  return options;
}

class HostRun {
 public:
  HostRun(const ScratchFolder& folder, const HostOptions& options);
  // Closes the host's terminal, as a host leaving does, and ends whatever
  // of the session is still there, so that no test leaves a server behind.
  ~HostRun();
  HostRun(const HostRun&) = delete;
  HostRun& operator=(const HostRun&) = delete;
  e2e::PtyTerminal& terminal() { return *terminal_; }
  // The private server's socket (empty until the session's folder exists).
  std::string socket() const;
  // The session's folders under the runtime folder.
  std::vector<std::string> sessionFolders() const;
  // A tmux command on the private server; its output.
  RunResult tmux(const std::vector<std::string>& args) const;
  // Waits until the private server answers.
  bool waitServer(int timeoutMs = 10000);
  // The tmux server's pid (0 when it does not answer).
  pid_t serverPid() const;
  const std::string& runtimeFolder() const { return runtime_; }

 private:
  std::string runtime_;
  std::unique_ptr<e2e::PtyTerminal> terminal_;
  mutable std::vector<pid_t> servers_;  // every server pid seen
};

// An sshd of the test's own: its host key, configuration, pid file and
// authorized keys file in the scratch folder, listening on 127.0.0.1 on a
// free port. As root it lets the key holder in as root (as in CI).
class SshServer {
 public:
  explicit SshServer(const ScratchFolder& folder);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;
  // Empty when it runs; otherwise why it cannot (for GTEST_SKIP).
  const std::string& unavailable() const { return unavailable_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& authorizedKeys() const { return authorizedKeys_; }
  std::string log() const;
  // The authorized keys file and its folder become the account's, to read
  // and to rewrite.
  void giveKeysTo(const LocalUser& user) const;
  // ssh's options for this server and identity: no configuration file, no
  // agent (unless one is named), only this key, this server's host key known.
  std::vector<std::string> clientOptions(const std::string& identity,
                                         const std::string& agent = "none") const;
  // The processes of logins: everything below the listening sshd.
  std::vector<Process> sessions() const { return descendants(pid_); }

 private:
  std::string terminalProblem();
  std::string folder_;
  std::string authorizedKeys_;
  std::string logFile_;
  std::string unavailable_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// An interactive bash in the window of a tmux server of the test's own, as
// a host's own terminal and shell: commands are typed into it, and closing
// the window hangs the shell up, which then hangs up its jobs, as a shell
// in a terminal window that is closed does.
class ShellWindow {
 public:
  // env: settings for the shell (NAME=VALUE).
  ShellWindow(const ScratchFolder& folder, const std::vector<std::string>& env);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;
  // Types the text and Enter.
  void type(const std::string& text) const;
  // What the window shows, one line per row.
  std::string screen() const;
  bool waitFor(const std::string& text, int timeoutMs = 10000) const;
  // Whether the window is on its alternate screen.
  bool alternateScreen() const;
  pid_t shellPid() const;
  // Closes the window, with the shell's terminal.
  void close();

 private:
  RunResult tmux(const std::vector<std::string>& args) const;
  std::string socket_;
  bool open_ = false;
};

// The first process below pid whose command line holds part (0: none).
pid_t findBelow(pid_t pid, const std::string& part);

// A port on 127.0.0.1 that nothing listens on just now.
int freePort();

// The terminal's rows joined without line ends, so that a message that
// wrapped at the window's edge reads whole.
std::string joinedRows(const e2e::PtyTerminal& terminal);

// The words of the printed guest line ("ssh -t ... user@host") with the
// server's client options put after "ssh"; empty when there is none.
std::vector<std::string> guestCommand(const std::string& screen, const SshServer& server,
                                      const std::string& identity,
                                      const std::string& agent = "none");

}  // namespace pf::host_test
