// SPDX-License-Identifier: MIT
#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pf::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Encodes one code point in one to four bytes: the first byte's high bits tell the length, and
// each later byte carries six bits under 0x80. U+2588, for example, falls in the three-byte range
// and gives E2 96 88.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The default flag is tested first because libvterm keeps it beside the colour's type, so a
// default colour also carries a value that would otherwise be reported as if the program had
// chosen it.
int colourIndex(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct RGB colour: never sent by these programs
}

// compare() clips the range to the string's length, so an entry shorter than the prefix is merely
// unequal.
bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The program's environment: ours without anything that would tell it a
// size or a locale, plus the terminal, locale and settings asked for.
std::vector<std::string> childEnvironment(const PtyOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // A prefix ending in '=' matches one variable, while "LC_" and "TMUX" match whole families
    // such as LC_CTYPE and TMUX_PANE.
    if (startsWith(entry, "LINES=") || startsWith(entry, "COLUMNS=") ||
        startsWith(entry, "TERM=") || startsWith(entry, "LANG=") || startsWith(entry, "LC_") ||
        startsWith(entry, "LANGUAGE=") || startsWith(entry, "TMUX") ||
        startsWith(entry, "ALSA_CONFIG_PATH=") || startsWith(entry, "PULSE_SERVER=")) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("TERM=" + options.term);
  env.push_back("LANG=" + options.locale);
  env.push_back("LC_ALL=" + options.locale);
  // Tests make no sound: ALSA's default device is one that sounds nothing,
  // and no sound server is found, whatever listens on this machine.
  env.push_back("ALSA_CONFIG_PATH=" +
                (std::filesystem::path(__FILE__).parent_path() / "null_device.asoundrc").string());
  env.push_back("PULSE_SERVER=unix:/nonexistent/pf-no-sound-server");
  // A setting asked for replaces one of the same name; a name alone
  // removes it.
  for (const std::string& extra : options.env) {
    // "FOO=1" and "FOO" both give the name "FOO="; only the first is then added. Keeping the '='
    // in the name spares a longer one such as "FOOBAR=1".
    bool unset = extra.find('=') == std::string::npos;
    std::string name = unset ? extra + "=" : extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    if (!unset) env.push_back(extra);
  }
  return env;
}

}  // namespace

// The user pointer libvterm hands back is the PtyTerminal given at registration. The callbacks
// live in a struct so that one friend declaration opens the private members to them.
struct VtermCallbacks {
  // Returning 1 accepts the change; libvterm does not store a property whose callback returns 0.
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean;
    if (prop == VTERM_PROP_MOUSE) self->mouse_ = value->number;
    return 1;
  }
  // Receives what the emulator would send to the program: answers to its queries and the bytes of
  // simulated keys. They normally go down the master like typed input; while restoreProblems()
  // clears forwardReplies_ they are collected in replies_ instead.
  static void output(const char* bytes, size_t len, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    if (self->forwardReplies_) {
      if (self->master_ >= 0) {
        ssize_t ignored = ::write(self->master_, bytes, len);
        (void)ignored;
      }
    } else {
      self->replies_.append(bytes, len);
    }
  }
};

namespace {
// The entries are positional, settermprop being the fourth, and libvterm skips a null one. It
// keeps the pointer rather than a copy, so the table must outlive every terminal.
VTermScreenCallbacks screenCallbacks = {
    nullptr, nullptr, nullptr, VtermCallbacks::settermprop, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

std::string TermCell::text() const { return utf8(ch == 0 ? U' ' : ch); }

PtyTerminal::PtyTerminal(const PtyOptions& options) : rows_(options.rows), cols_(options.cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm has no second buffer and refuses the switch, so altScreen_ would never
  // become true.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  vterm_screen_reset(screen_, 1);
  state_ = vterm_obtain_state(vt_);
  start(options);
}

// An empty status_ means the parent has not been reaped, so its pid cannot have passed to another
// process. The program's whole group is killed first, then the parent, and the blocking reap
// leaves no zombie behind.
PtyTerminal::~PtyTerminal() {
  if (!status_ && parent_ > 0) {
    if (program_ > 0) ::kill(-program_, SIGKILL);
    ::kill(parent_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

void PtyTerminal::start(const PtyOptions& options) {
  std::vector<std::string> env = childEnvironment(options);
  std::vector<std::string> args = options.prefix;
  args.push_back(options.program);
  args.insert(args.end(), options.args.begin(), options.args.end());
  // These pointers lead into the strings of args and env, so neither vector may change from here
  // until the exec. The fork copies the memory, which keeps them valid in the child.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Carries the program's pid and then the modes it found, and must be read in that order.
  // Close-on-exec keeps the program itself from holding the pipe open.
  int pidPipe[2];
  if (::pipe2(pidPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.windowRows > 0 ? options.windowRows : rows_);
  size.ws_col = static_cast<unsigned short>(options.windowCols > 0 ? options.windowCols : cols_);
  // In the child, forkpty has made the new terminal its controlling terminal and its standard
  // input, output and error; the test keeps the master end.
  parent_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (parent_ < 0) throw std::runtime_error("forkpty failed");
  if (parent_ == 0) {
    // The job-control parent: puts the program in its own process group in
    // the foreground, as a shell does, and ends the way the program ends.
    // The terminal's modes are read here, before the program can change
    // them, and sent back with its pid.
    // Other terminals' masters stay with the test alone: held here too,
    // they would not hang up when the test closes them.
    ::close_range(3, static_cast<unsigned>(pidPipe[1]) - 1, 0);
    ::close_range(static_cast<unsigned>(pidPipe[1]) + 1, ~0U, 0);
    termios found{};
    ::tcgetattr(STDIN_FILENO, &found);
    pid_t program = ::fork();
    // Both processes call setpgid because either may run first. SIGTTOU is ignored around
    // tcsetpgrp, since a process in a background group that changes the foreground group would
    // otherwise be stopped by it.
    if (program == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(STDIN_FILENO, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      // A wrong folder ends with 126 and a failed exec with 127, as in a shell, and the parent
      // passes either on to waitExit().
      if (::chdir(options.folder.c_str()) != 0) ::_exit(126);
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::setpgid(program, program);
    ssize_t ignored = ::write(pidPipe[1], &program, sizeof program);
    ignored = ::write(pidPipe[1], &found, sizeof found);
    (void)ignored;
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    int status = 0;
    // Without WUNTRACED this returns only when the program ends, not when it stops, which is why
    // stopped() looks in /proc instead.
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    // The parent raises the same signal on itself so that the test sees the program's own cause of
    // death. The default action is restored first because SIGHUP and SIGINT are ignored above. A
    // signal that does not end the parent becomes an exit status, 143 for SIGTERM (128 + 15).
    int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
  }
  ::close(pidPipe[1]);
  // Blocks until the parent has forked, so program_ is known once start() returns. With -1,
  // signal() and continueProgram() do nothing.
  if (::read(pidPipe[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
  // The modes the program found; reading them from here instead would race
  // with a program that sets its own modes at once.
  if (::read(pidPipe[0], &startModes_, sizeof startModes_) != sizeof startModes_) {
    ::tcgetattr(master_, &startModes_);
  }
  ::close(pidPipe[0]);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Not inherited by programs started later (another terminal's), which
  // would keep this terminal open after hangUp().
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

// Parsing can call VtermCallbacks::output before this returns, so a query in these bytes is
// answered at once.
void PtyTerminal::write(const char* bytes, size_t n) {
  received_.append(bytes, n);
  vterm_input_write(vt_, bytes, n);
}

// Records the parent's status, which stands for the program's, once only: after that the pid is no
// longer ours to wait for. Without block, a parent still running leaves status_ empty.
void PtyTerminal::reap(bool block) {
  if (status_ || parent_ <= 0) return;
  int status = 0;
  pid_t done = ::waitpid(parent_, &status, block ? 0 : WNOHANG);
  if (done == parent_) status_ = status;
}

void PtyTerminal::pump(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  char buffer[8192];
  for (;;) {
    if (master_ < 0) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd fd{master_, POLLIN, 0};
    // Clamped at 0 because a negative timeout would make poll wait without limit.
    int ready = ::poll(&fd, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        write(buffer, static_cast<size_t>(n));
        // Skips the deadline check, so output already waiting is read even by pump(0).
        continue;
      }
      // On Linux a read from the master fails with EIO once no process holds the other end. poll
      // then reports the hang-up immediately each time, so the short sleep keeps the loop from
      // spinning until the parent can be reaped.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        reap(false);
        if (!status_) ::usleep(1000);  // all output read; the program is ending
      }
    }
    if (Clock::now() >= deadline) return;
  }
}

void PtyTerminal::settle(int quietMs, int longestMs) {
  auto end = Clock::now() + std::chrono::milliseconds(longestMs);
  char buffer[8192];
  while (master_ >= 0 && Clock::now() < end) {
    pollfd fd{master_, POLLIN, 0};
    // The quiet time starts afresh after each read, while longestMs is checked only between polls:
    // with the defaults a call may last about 330 ms.
    if (::poll(&fd, 1, quietMs) <= 0) return;  // quiet: the frame is complete
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    write(buffer, static_cast<size_t>(n));
  }
}

// cond runs at least once even with a timeout of 0, and again after settling, so it should only
// look at state and not change it.
bool PtyTerminal::waitUntil(const std::function<bool()>& cond, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // A frame may arrive in several reads: judge it once it is whole.
    if (cond()) {
      settle();
      if (cond()) return true;
    }
    if (Clock::now() >= deadline) return false;
    pump(10);
  }
}

// Rows are joined by line ends, so text that wraps from one row to the next is not found.
bool PtyTerminal::waitForText(std::string_view text, int timeoutMs) {
  return waitUntil([&] { return screenText().find(text) != std::string::npos; }, timeoutMs);
}

TermCell PtyTerminal::cell(int x, int y) const {
  VTermScreenCell c{};
  // VTermPos holds row before column, both from 0: cell(30, 8) reads row 7, column 29.
  VTermPos pos{y - 1, x - 1};
  vterm_screen_get_cell(screen_, pos, &c);
  TermCell out;
  out.ch = c.chars[0] == 0 ? U' ' : c.chars[0];
  out.fg = colourIndex(c.fg, true);
  out.bg = colourIndex(c.bg, false);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

// The result is UTF-8, so a byte offset equals a column offset only while everything to its left
// is ASCII.
std::string PtyTerminal::row(int y) const {
  std::string out;
  for (int x = 1; x <= cols_; ++x) out += cell(x, y).text();
  return out;
}

std::string PtyTerminal::screenText() const {
  std::string out;
  for (int y = 1; y <= rows_; ++y) out += row(y) + "\n";
  return out;
}

int PtyTerminal::cursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

int PtyTerminal::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

// The master does not block. When its input is full, pumping reads the program's output, so that a
// program stuck writing can get back to reading; otherwise each side would wait for the other.
// Other errors drop the rest of the bytes.
void PtyTerminal::send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(5);
    } else {
      return;
    }
  }
}

// Gives the kernel the emulator's size, so a separate windowRows or windowCols from the start no
// longer applies.
void PtyTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

// Reaches the program alone, not its group. This member hides the library's signal() inside the
// class, hence the leading :: in start().
void PtyTerminal::signal(int sig) {
  if (program_ > 0) ::kill(program_, sig);
}

// Ctrl-Z stops the whole foreground group, so the whole group is continued. The parent never takes
// the foreground back, so it need not be handed over again.
void PtyTerminal::continueProgram() {
  if (program_ > 0) ::kill(-program_, SIGCONT);
}

bool PtyTerminal::stopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The line reads "pid (name) state ...", and the name may itself contain parentheses, so the
  // last one is sought: in "42 (a) b) T 1" the state stands two characters after it. If the file
  // cannot be read, the text is empty and the result false.
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

bool PtyTerminal::waitStopped(int timeoutMs) {
  return waitUntil([&] { return stopped(); }, timeoutMs);
}

void PtyTerminal::hangUp() {
  if (master_ >= 0) ::close(master_);
  // With -1, pump(), send() and lineModes() do nothing and the destructor does not close a
  // descriptor number that may since have been reused.
  master_ = -1;
}

// These bytes stay out of received_, which holds only what the program sent.
void PtyTerminal::feedEmulator(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::optional<int> PtyTerminal::waitExit(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    reap(false);
    if (status_) {
      // The program may end before its last output has been read from the terminal.
      pump(20);  // what it wrote last
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    if (master_ >= 0) {
      pump(10);
    } else {
      ::usleep(10000);
    }
  }
}

std::string PtyTerminal::restoreProblems() {
  std::ostringstream problems;
  if (altScreen_) problems << "still on the alternate screen; ";
  if (!cursorVisible_) problems << "cursor hidden; ";
  if (mouse_ != 0) problems << "mouse reporting on; ";
  VTermValue v;
  for (auto [attr, name] : {std::pair{VTERM_ATTR_BOLD, "bold"},
                            {VTERM_ATTR_BLINK, "blink"},
                            {VTERM_ATTR_REVERSE, "reverse"}}) {
    // The pen holds the attributes the next character written would get, not those of cells
    // already on the screen.
    vterm_state_get_penattr(state_, attr, &v);
    if (v.boolean) problems << name << " still on; ";
  }
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &v);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) problems << "foreground not the default; ";
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &v);
  if (!VTERM_COLOR_IS_DEFAULT_BG(&v.color)) problems << "background not the default; ";

  // What the keyboard would send now shows the cursor-key, keypad and
  // bracketed-paste modes.
  forwardReplies_ = false;
  replies_.clear();
  vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
  // In application mode the Up key would send ESC O A.
  if (replies_ != "\x1b[A") problems << "cursor keys in application mode; ";
  replies_.clear();
  vterm_keyboard_key(vt_, VTERM_KEY_KP_1, VTERM_MOD_NONE);
  if (replies_ != "1") problems << "keypad in application mode; ";
  replies_.clear();
  vterm_keyboard_start_paste(vt_);
  vterm_keyboard_end_paste(vt_);
  // The paste markers are sent only while the mode is on, so silence means it is off.
  if (!replies_.empty()) problems << "bracketed paste on; ";
  // Forwarding must resume, or the program's later queries would get no answer.
  forwardReplies_ = true;

  termios now{};
  if (master_ >= 0 && ::tcgetattr(master_, &now) == 0) {
    const tcflag_t lflags = ICANON | ECHO | ISIG | IEXTEN;
    const tcflag_t iflags = ICRNL | IXON;
    const tcflag_t oflags = OPOST | ONLCR;
    // Only the masked flags are compared; differences in other bits are not reported.
    if ((now.c_lflag & lflags) != (startModes_.c_lflag & lflags) ||
        (now.c_iflag & iflags) != (startModes_.c_iflag & iflags) ||
        (now.c_oflag & oflags) != (startModes_.c_oflag & oflags)) {
      problems << "line modes not restored; ";
    }
  }
  return problems.str();
}

std::optional<termios> PtyTerminal::lineModes() const {
  termios now{};
  if (master_ < 0 || ::tcgetattr(master_, &now) != 0) return std::nullopt;
  return now;
}

// Takes the raw wait status: 1792 (7 << 8) reads "exit status 7".
std::string describeStatus(std::optional<int> status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return std::string("killed by ") + strsignal(WTERMSIG(*status));
  return "status " + std::to_string(*status);
}

}  // namespace pf::e2e
