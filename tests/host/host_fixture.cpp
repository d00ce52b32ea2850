// SPDX-License-Identifier: MIT
#include "host_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts the programs the host tests drive, watches them through /proc and their captured output,
// and ends them again. Short-lived helpers go through run(), which blocks and returns status and
// output; HostRun, SshServer and ShellWindow each hold a long-lived process that their destructors
// end. The waiting functions poll with eventually(), mostly on the process table that procStat()
// reads. Paths come from a ScratchFolder, which must outlive the objects built on it. LocalUser
// and SshServer report a missing tool or right as unavailable instead of throwing, so a test can
// skip.
extern char** environ;

namespace pf::host_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

ScratchFolder::ScratchFolder() {
  // mkdtemp() writes the chosen name over the six X's, so this has to be a writable array and not
  // a pointer to a literal.
  char name[] = "/tmp/pentaflash-host-test.XXXXXX";
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

ScratchFolder::~ScratchFolder() {
  // Taking an error code keeps remove_all from throwing out of a destructor, which would end the
  // whole test program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Runs argv to its end and returns stdout and stderr mixed in one string. A program that cannot be
// executed gives 127, and one still holding its output open at the timeout is killed and gives
// 137. Entries of env replace inherited ones of the same name.
RunResult run(const std::vector<std::string>& argv, int timeoutMs,
              const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& extra : env) {
    // The name keeps its "=", so that only the very same variable is replaced: "TMUX=" drops
    // "TMUX=/tmp/x,1,0" but leaves "TMUX_PANE=%0" alone.
    std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment,
                  [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    environment.push_back(extra);
  }
  // exec wants arrays of writable char pointers ending in null. They are built before the fork,
  // and they point into args and environment, which must not change from here on.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs, cenv;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  for (std::string& e : environment) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int out[2];
  // Close-on-exec shuts both original ends in the new program, while the copies dup2() makes for
  // stdout and stderr stay open. A stray write end would keep the read loop below from seeing the
  // end of the output.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    // An empty stdin makes a program that asks for input read end-of-file at once instead of
    // waiting on the tester's terminal.
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::setsid();  // no controlling terminal, as from a script
    ::execvpe(cargs[0], cargs.data(), cenv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  RunResult result;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  for (;;) {
    // Worked out anew on each round, so the timeout limits the whole run and not the gap between
    // two pieces of output.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fd{out[0], POLLIN, 0};
    // A poll that timed out or was interrupted goes back to the deadline check, which decides
    // whether to give up.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // End-of-file comes once no process holds the write end, so a background child that inherited
    // the output keeps the loop going until the deadline.
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Follows the shell's convention: exit(1) gives 1, death by SIGKILL (9) gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The inner block closes the stream, and so flushes the text, before the mode is set. The chmod is
// needed because the mode of a newly created file depends on the umask, and an existing file keeps
// its old one.
void writeFile(const std::string& path, const std::string& text, int mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

// Looks at the entry itself without following it, so a symbolic link counts even when its target
// is gone.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky; a
// file that cannot be examined gives -1.
int fileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// A folder that is missing or cannot be opened gives an empty list, just as an empty folder does.
// The names are sorted because directory order is arbitrary and tests compare the result with
// fixed lists.
std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

struct ProcStat {
  pid_t ppid = 0;
  char state = '?';
};

// The second field of the stat line is the program's name in parentheses, which may itself hold
// blanks and parentheses, so parsing starts after the last ")". From "42 (a) b) S 7 ..." it takes
// state S and parent 7. A process that has gone leaves the text empty and gives no value.
std::optional<ProcStat> procStat(pid_t pid) {
  std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  ProcStat st;
  rest >> st.state >> st.ppid;
  return st;
}

// The kernel separates the arguments with NUL bytes. Turning them into blanks lets findBelow()
// match across arguments, as with "pentaflash-host --quick".
std::string commandLine(pid_t pid) {
  std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(text.begin(), text.end(), '\0', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Reads all parent links once, then walks down from root, which is not itself in the result.
// Zombies are included, with state Z. A process whose parent has exited is adopted elsewhere and
// is no longer found under its old ancestor.
std::vector<Process> descendants(pid_t root) {
  std::map<pid_t, ProcStat> all;
  for (const std::string& name : folderEntries("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    // A process can end between the listing of /proc and this read; it is then left out.
    if (auto st = procStat(pid)) all[pid] = *st;
  }
  std::vector<Process> found;
  std::vector<pid_t> parents = {root};
  while (!parents.empty()) {
    pid_t parent = parents.back();
    parents.pop_back();
    for (const auto& [pid, st] : all) {
      if (st.ppid != parent) continue;
      found.push_back(Process{pid, st.state, commandLine(pid)});
      parents.push_back(pid);
    }
  }
  return found;
}

// A zombie counts as gone: it has ended and merely waits for its parent to collect it. Without
// this, waitGone() on a killed child would run to its timeout until someone called waitpid().
bool alive(pid_t pid) {
  auto st = procStat(pid);
  return st && st->state != 'Z';
}

bool waitGone(pid_t pid, int timeoutMs) {
  return eventually([&] { return !alive(pid); }, timeoutMs);
}

// The condition is tried before the first sleep and once more after the deadline, so a change
// during the last 20 ms still counts. It may therefore run many times and must bear repeating.
bool eventually(const std::function<bool()>& cond, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (cond()) return true;
    if (Clock::now() >= deadline) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Gives 0 when nothing matches. Check for that before signalling, since kill(0, ...) reaches the
// caller's own process group.
pid_t findBelow(pid_t pid, const std::string& part) {
  for (const Process& p : descendants(pid)) {
    if (p.command.find(part) != std::string::npos) return p.pid;
  }
  return 0;
}

void copyGameFiles(const std::string& folder) {
  for (const char* name : {"dictiona", "WORDS", "TP"}) {
    fs::copy_file(std::string(PENTAFLASH_DATA_DIR) + "/" + name, folder + "/" + name,
                  fs::copy_options::overwrite_existing);
  }
}

void makeKey(const std::string& path, const std::string& comment) {
  // The empty passphrase keeps ssh-keygen from asking for one; the public half lands beside the
  // key as path with ".pub".
  RunResult made = run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", path});
  if (made.status != 0) throw std::runtime_error("ssh-keygen failed: " + made.output);
}

std::string userName() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr ? pw->pw_name : "";
}

std::string machineName() {
  utsname names{};
  return ::uname(&names) == 0 ? names.nodename : "";
}

// --- local accounts

namespace {

// Every account a test makes is named "pft", the pid of the test process,
// "-" and its role.
constexpr char kAccountPrefix[] = "pft";

// The pid in an account's name, or 0 where the name is not a test's.
pid_t makerOf(const std::string& name) {
  // sizeof counts the closing NUL, so start is 4 - 1 = 3, the index of the first digit. In
  // "pft1234-guest1" the dash is at 7 and the digits are substr(3, 4), "1234"; "pft-guest" has its
  // dash at 3 and is refused.
  size_t start = sizeof kAccountPrefix - 1;
  size_t dash = name.find('-');
  if (name.rfind(kAccountPrefix, 0) != 0 || dash == std::string::npos || dash == start) return 0;
  std::string digits = name.substr(start, dash - start);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

// Ends every process of the account, by its pid.
void endProcessesOf(uid_t uid) {
  for (const std::string& name : folderEntries("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    // The owner of /proc/<pid> is normally the user the process runs as.
    if (::stat(("/proc/" + name).c_str(), &st) == 0 && st.st_uid == uid) {
      ::kill(std::stoi(name), SIGKILL);
    }
  }
}

// Processes go first, so that none is left running under a user id that a later account may be
// given.
void removeAccount(const std::string& name, uid_t uid) {
  endProcessesOf(uid);
  run({"/usr/sbin/userdel", "-f", name});
}

// Accounts whose test process has gone without removing them (killed).
void removeLeftAccounts() {
  // Copied out first and removed after the walk, because userdel rewrites the very database
  // getpwent() is reading, and each call may overwrite the entry returned before.
  std::vector<std::pair<std::string, uid_t>> left;
  ::setpwent();
  while (const passwd* pw = ::getpwent()) {
    pid_t maker = makerOf(pw->pw_name);
    // Signal 0 checks for existence without sending anything. Only ESRCH means the maker is gone,
    // so accounts of test processes running side by side are kept.
    if (maker != 0 && ::kill(maker, 0) != 0 && errno == ESRCH)
      left.emplace_back(pw->pw_name, pw->pw_uid);
  }
  ::endpwent();
  for (const auto& [name, uid] : left) removeAccount(name, uid);
}

}  // namespace

// On failure unavailable_ says why and name_ stays empty, which tells the destructor that there is
// no account to remove.
LocalUser::LocalUser(const std::string& role, const std::string& home) : home_(home) {
  if (::geteuid() != 0) {
    unavailable_ = "making local accounts needs root";
    return;
  }
  if (::access("/usr/sbin/useradd", X_OK) != 0) {
    unavailable_ = "no useradd here (the Debian package passwd)";
    return;
  }
  removeLeftAccounts();
  // The pid separates test processes and the counter separates accounts within one: in process
  // 1234 the first account with role "guest" is "pft1234-guest1".
  static int made = 0;
  std::string name =
      kAccountPrefix + std::to_string(::getpid()) + "-" + role + std::to_string(++made);
  // The home is not made here (-M) but below, where giveTo() hands it over. -U makes a group of
  // the same name, which as() relies on, and "*" is a hash that no password matches.
  RunResult added =
      run({"/usr/sbin/useradd", "-M", "-U", "-d", home, "-s", "/bin/sh", "-p", "*", name});
  const passwd* pw = added.status == 0 ? ::getpwnam(name.c_str()) : nullptr;
  if (pw == nullptr) {
    unavailable_ = "useradd failed: " + added.output;
    return;
  }
  name_ = name;
  uid_ = pw->pw_uid;
  gid_ = pw->pw_gid;
  fs::create_directories(home);
  giveTo(home, *this);
}

LocalUser::~LocalUser() {
  if (!name_.empty()) removeAccount(name_, uid_);
}

// Prefixes argv with what switches to this account. With an empty argv the result is the bare
// prefix, which is how HostRun uses it.
std::vector<std::string> LocalUser::as(const std::vector<std::string>& argv) const {
  std::vector<std::string> command = {"setpriv", "--reuid=" + name_, "--regid=" + name_,
                                      "--init-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

void giveTo(const std::string& path, const LocalUser& user) {
  ::lchown(path.c_str(), user.uid(), user.gid());
  std::error_code error;
  // A symbolic link to a folder is handed over as a link and not entered, so nothing outside the
  // tree changes owner.
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
    ::lchown(entry.path().c_str(), user.uid(), user.gid());
  }
}

std::string installHostCommand(const ScratchFolder& folder, const std::string& script) {
  fs::create_directories(folder / "bin");
  fs::copy_file(PENTAFLASH_HOST_BIN, folder / "bin/pentaflash-host",
                fs::copy_options::overwrite_existing);
  for (const char* game : {"pentaflash", "pentaflash-quick"}) {
    writeFile(folder / ("bin/" + std::string(game)), script, 0755);
  }
  return folder / "bin/pentaflash-host";
}

// --- the host command

HostRun::HostRun(const ScratchFolder& folder, const HostOptions& options)
    : runtime_(folder / "run") {
  fs::create_directories(runtime_);
  fs::permissions(runtime_, fs::perms::owner_all);
  fs::create_directories(folder / "home");
  fs::create_directories(folder / "play");
  copyGameFiles(folder / "play");
  e2e::PtyOptions pty;
  if (options.user != nullptr) {
    // Done after the game files are copied, so that they change owner along with the folders.
    for (const char* name : {"run", "home", "play"}) giveTo(folder / name, *options.user);
    pty.prefix = options.user->as({});
  }
  pty.program = options.program.empty() ? PENTAFLASH_HOST_BIN : options.program;
  pty.args = options.args;
  pty.folder = folder / "play";
  pty.rows = options.rows;
  pty.cols = options.cols;
  // As if started inside another tmux, with a home of its own.
  pty.env = {"XDG_RUNTIME_DIR=" + runtime_, "HOME=" + (folder / "home"),
             "TMUX=/nonexistent/tmux-socket,1,0", "TMUX_PANE=%0", "ASAN_OPTIONS=detect_leaks=0"};
  pty.env.insert(pty.env.end(), options.env.begin(), options.env.end());
  terminal_ = std::make_unique<e2e::PtyTerminal>(pty);
}

// Hangs up the terminal and gives the host up to 10 s to end by itself; force is used only on tmux
// servers still alive after that.
HostRun::~HostRun() {
  serverPid();  // noted, in case it outlives the host command
  terminal_->hangUp();
  terminal_->waitExit(10000);
  for (pid_t server : servers_) {
    if (!alive(server)) continue;
    // The children must be listed while the server lives: once it is gone they are adopted by
    // another process and cannot be found through it.
    for (const Process& p : descendants(server)) ::kill(p.pid, SIGKILL);
    ::kill(server, SIGKILL);
    waitGone(server);
  }
}

std::vector<std::string> HostRun::sessionFolders() const {
  std::vector<std::string> found;
  for (const std::string& name : folderEntries(runtime_)) {
    if (name.rfind("pentaflash-host.", 0) == 0) found.push_back(runtime_ + "/" + name);
  }
  return found;
}

// Empty unless there is exactly one session folder, so callers never talk to an arbitrary one of
// several.
std::string HostRun::socket() const {
  std::vector<std::string> folders = sessionFolders();
  return folders.size() == 1 ? folders[0] + "/tmux" : "";
}

RunResult HostRun::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-S", socket()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, 10000, {"TMUX="});
}

bool HostRun::waitServer(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (serverPid() == 0) {
    if (Clock::now() >= deadline) return false;
    terminal_->pump(20);
  }
  return true;
}

// Gives 0 while there is no single session or its server does not answer. Each pid seen is noted
// once in servers_, from which the destructor finds servers that outlived the host.
pid_t HostRun::serverPid() const {
  if (socket().empty() || !exists(socket())) return 0;
  RunResult pid = tmux({"display-message", "-p", "#{pid}"});
  if (pid.status != 0) return 0;
  try {
    // stoi() stops at the newline after the digits; output that does not start with a number
    // throws and becomes 0.
    pid_t server = std::stoi(pid.output);
    if (std::find(servers_.begin(), servers_.end(), server) == servers_.end()) {
      servers_.push_back(server);
    }
    return server;
  } catch (const std::exception&) {
    return 0;
  }
}

// --- the SSH server

int freePort() {
  // Binding to port 0 lets the kernel pick a free port, which getsockname() then reads back; 0
  // means failure. The port is released on return, so another process can take it before the
  // caller does.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

namespace {

std::string findSshd() {
  for (const char* path : {"/usr/sbin/sshd", "/usr/local/sbin/sshd", "/sbin/sshd"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

}  // namespace

// Leaves sshd running with unavailable_ empty, or no sshd with the reason in unavailable_ and pid_
// not positive.
SshServer::SshServer(const ScratchFolder& folder)
    : folder_(folder / "sshd"),
      authorizedKeys_(folder / "sshd/authorized_keys"),
      logFile_(folder / "sshd/log") {
  std::string sshd = findSshd();
  if (sshd.empty()) {
    unavailable_ = "no sshd here (the Debian package openssh-server)";
    return;
  }
  fs::create_directories(folder_);
  fs::permissions(folder_, fs::perms::owner_all);
  makeKey(folder_ + "/host_key", "test host");
  writeFile(authorizedKeys_, "", 0600);
  // sshd as root needs its privilege separation folder, which the system's
  // service would make.
  if (::geteuid() == 0 && !exists("/run/sshd")) ::mkdir("/run/sshd", 0755);
  // The port can be taken between freePort() and sshd's own bind, so that failure alone is tried
  // again with a new port; others end the loop.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = freePort();
    std::string config = folder_ + "/sshd_config";
    // StrictModes is off so that sshd does not refuse the keys file over the owners and modes of
    // the scratch folders above it.
    writeFile(config, "Port " + std::to_string(port_) +
                          "\n"
                          "ListenAddress 127.0.0.1\n"
                          "HostKey " +
                          folder_ +
                          "/host_key\n"
                          "PidFile " +
                          folder_ +
                          "/sshd.pid\n"
                          "AuthorizedKeysFile " +
                          authorizedKeys_ +
                          "\n"
                          "UsePAM no\n"
                          "StrictModes no\n"
                          "PermitRootLogin prohibit-password\n"
                          "PubkeyAuthentication yes\n"
                          "PasswordAuthentication no\n"
                          "KbdInteractiveAuthentication no\n"
                          // What the key's options must refuse is on here.
                          "AllowTcpForwarding yes\n"
                          "AllowAgentForwarding yes\n"
                          "PermitTTY yes\n"
                          "X11Forwarding no\n"
                          "PrintMotd no\n"
                          "PrintLastLog no\n"
                          "Subsystem sftp internal-sftp\n"
                          "LogLevel VERBOSE\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      // Truncated on each attempt, so an earlier "Address already in use" does not decide about
      // the next. With -D sshd stays in the foreground, which keeps pid_ the listener's, and -e
      // sends its messages to stderr and so into this file.
      int log = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      ::setsid();
      ::execl(sshd.c_str(), sshd.c_str(), "-D", "-e", "-f", config.c_str(), nullptr);
      ::_exit(127);
    }
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (log().find("Server listening") != std::string::npos) {
        unavailable_ = terminalProblem();
        return;
      }
      int status = 0;
      // sshd ended before it listened. This call has already collected it, so the check after the
      // loop finds it gone and does not wait for it twice.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (alive(pid_)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (log().find("Address already in use") == std::string::npos) break;
  }
  unavailable_ = "sshd does not start here: " + log();
}

// An sshd run by a user other than root can give a login a terminal only
// where it may hand the terminal to the user (the pseudo-terminals' group
// set when they are made); a login with a terminal says whether it can.
std::string SshServer::terminalProblem() {
  if (::geteuid() == 0) return "";
  // Logs in with a throwaway key whose forced command prints a marker. -tt demands a terminal even
  // though run() gives ssh none of its own, and the keys file is emptied again afterwards.
  std::string probe = folder_ + "/probe";
  makeKey(probe, "probe");
  writeFile(authorizedKeys_, "command=\"echo terminal-works\" " + readFile(probe + ".pub"), 0600);
  std::vector<std::string> command = {"ssh", "-tt"};
  std::vector<std::string> options = clientOptions(probe);
  command.insert(command.end(), options.begin(), options.end());
  command.insert(command.end(), {"-p", std::to_string(port_), userName() + "@127.0.0.1"});
  RunResult login = run(command, 15000);
  writeFile(authorizedKeys_, "", 0600);
  if (login.output.find("terminal-works") != std::string::npos) return "";
  std::string reason = "sshd, not run as root, cannot give a login a terminal here: " + log();
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  // Keeps the destructor from signalling a pid that has been collected and may be in use again.
  pid_ = -1;
  return reason;
}

SshServer::~SshServer() {
  if (pid_ <= 0) return;
  // Ending the listener does not end connections already made, so their processes are signalled
  // first.
  for (const Process& p : sessions()) ::kill(p.pid, SIGTERM);
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string SshServer::log() const { return readFile(logFile_); }

void SshServer::giveKeysTo(const LocalUser& user) const {
  ::chown(folder_.c_str(), user.uid(), user.gid());
  ::chown(authorizedKeys_.c_str(), user.uid(), user.gid());
}

// Cuts the client off from the tester's own configuration, agent and shared connections; BatchMode
// makes it fail where it would otherwise ask.
std::vector<std::string> SshServer::clientOptions(const std::string& identity,
                                                  const std::string& agent) const {
  std::string known = folder_ + "/known_hosts";
  if (!exists(known)) {
    writeFile(known,
              "[127.0.0.1]:" + std::to_string(port_) + " " + readFile(folder_ + "/host_key.pub"));
  }
  return {"-F", "/dev/null",
          "-o", "UserKnownHostsFile=" + known,
          "-o", "GlobalKnownHostsFile=/dev/null",
          "-o", "StrictHostKeyChecking=yes",
          "-o", "IdentitiesOnly=yes",
          "-o", "IdentityAgent=" + agent,
          "-o", "BatchMode=yes",
          "-o", "ControlPath=none",
          "-o", "UpdateHostKeys=no",
          "-o", "LogLevel=ERROR",
          "-i", identity};
}

// --- a shell in a terminal window

ShellWindow::ShellWindow(const ScratchFolder& folder, const std::vector<std::string>& env)
    : socket_(folder / "shell.tmux") {
  std::vector<std::string> args = {"new-session", "-d", "-x", "80",
                                   "-y",          "25", "-c", folder.path()};
  // Passed with -e so that the settings reach the session's shell and the commands typed into it.
  for (const std::string& setting : env) args.insert(args.end(), {"-e", setting});
  // Its own start file, which only sets the prompt.
  writeFile(folder / "shell.rc", "PS1='shell$ '\n");
  args.push_back("bash --noprofile --rcfile " + (folder / "shell.rc") + " -i");
  open_ = tmux(args).status == 0;
  if (!open_ || !waitFor("shell$")) throw std::runtime_error("no shell in tmux: " + screen());
}

ShellWindow::~ShellWindow() { close(); }

RunResult ShellWindow::tmux(const std::vector<std::string>& args) const {
  // An empty configuration keeps the tester's own tmux settings out of the window.
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, 10000, {"TMUX="});
}

void ShellWindow::type(const std::string& text) const {
  // -l sends the text as it stands, so a word that is also a key name is typed and not pressed.
  // Enter therefore needs a call of its own; empty text amounts to pressing Enter alone.
  tmux({"send-keys", "-l", text});
  tmux({"send-keys", "Enter"});
}

std::string ShellWindow::screen() const { return tmux({"capture-pane", "-p"}).output; }

bool ShellWindow::waitFor(const std::string& text, int timeoutMs) const {
  return eventually([&] { return screen().find(text) != std::string::npos; }, timeoutMs);
}

bool ShellWindow::alternateScreen() const {
  return tmux({"display-message", "-p", "#{alternate_on}"}).output == "1\n";
}

pid_t ShellWindow::shellPid() const {
  RunResult pid = tmux({"display-message", "-p", "#{pane_pid}"});
  return pid.status == 0 ? static_cast<pid_t>(std::stol(pid.output)) : 0;
}

void ShellWindow::close() {
  // Ending the server takes the terminal from the shell, as closing a window does. Clearing open_
  // makes a second call, such as the destructor's, do nothing.
  if (open_) tmux({"kill-server"});
  open_ = false;
}

// Joined without line breaks, so that a message wrapped at the right edge can be found in one
// piece.
std::string joinedRows(const e2e::PtyTerminal& terminal) {
  std::string joined;
  for (int y = 1; y <= terminal.rows(); ++y) joined += terminal.row(y);
  return joined;
}

// Takes the first line holding "ssh -t " and splits it at blanks without regard to quotes, so the
// command has to fit on one line of the screen. No such line gives an empty vector, to be checked
// before its first element is used.
std::vector<std::string> guestCommand(const std::string& screen, const SshServer& server,
                                      const std::string& identity, const std::string& agent) {
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find("ssh -t ");
    if (start == std::string::npos) continue;
    std::istringstream words(line.substr(start));
    std::vector<std::string> command;
    for (std::string word; words >> word;) command.push_back(word);
    std::vector<std::string> options = server.clientOptions(identity, agent);
    // Placed straight after "ssh", because ssh keeps the first value it gets for most options:
    // "ssh -t -p 2200 me@host" becomes "ssh", these options, then "-t -p 2200 me@host".
    command.insert(command.begin() + 1, options.begin(), options.end());
    return command;
  }
  return {};
}

}  // namespace pf::host_test
