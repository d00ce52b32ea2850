// SPDX-License-Identifier: MIT
// The real parts behind pentaflash-host's tests: a scratch folder, the host
// command in a pseudo-terminal, queries to its private tmux server, an sshd
// of the test's own on 127.0.0.1 and SSH clients that never read the
// machine's own configuration or ~/.ssh.
#pragma once

#include <sys/types.h>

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

// The game's files in a play folder.
void copyGameFiles(const std::string& folder);

// A new ed25519 key pair: path (private) and path.pub.
void makeKey(const std::string& path, const std::string& comment);

// The account the tests run as, who is also the host.
std::string userName();

// The host command in a pseudo-terminal: its runtime folder is
// folder/run, its home folder/home, and TMUX is set as inside another tmux.
struct HostOptions {
  std::vector<std::string> args;
  std::string program;  // default: the built pentaflash-host
  int rows = 25;
  int cols = 80;
  std::vector<std::string> env;  // more settings, replacing the ones above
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

// A port on 127.0.0.1 that nothing listens on just now.
int freePort();

// The words of the printed guest line ("ssh -t ... user@host") with the
// server's client options put after "ssh"; empty when there is none.
std::vector<std::string> guestCommand(const std::string& screen, const SshServer& server,
                                      const std::string& identity,
                                      const std::string& agent = "none");

}  // namespace pf::host_test
