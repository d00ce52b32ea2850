#include "terminal/terminal_platform.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>
// term.h names every terminal capability as a macro; these clash.
#undef tone
#undef lines
#undef columns

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/visible_text.h"
#include "terminal/cell_look.h"
#include "terminal/terminfo_capability.h"

namespace pf {

namespace {

// The signal handlers only write the signal's number into this pipe; the
// waits read it and act on the main thread.
int signalPipe[2] = {-1, -1};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// The last resort, for a program that does not come to a wait within a
// second of being asked to end (or is asked twice): the terminal's modes as
// they were found and the bytes that reset its attributes, kept ready for the
// signal handler itself.
termios foundModes;
bool foundModesValid = false;
char emergencyReset[256];
volatile sig_atomic_t emergencyLength = 0;
volatile sig_atomic_t endingSignal = 0;

bool isEndingSignal(int sig) {
  return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), sig) !=
         std::end(kEndingSignals);
}

extern "C" void endAtOnce(int) {
  ssize_t ignored = ::write(STDOUT_FILENO, emergencyReset, static_cast<size_t>(emergencyLength));
  (void)ignored;
  if (foundModesValid) ::tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
  int sig = endingSignal != 0 ? static_cast<int>(endingSignal) : SIGTERM;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  ::_exit(128 + sig);
}

extern "C" void noteSignal(int sig) {
  int saved = errno;
  if (isEndingSignal(sig)) {
    if (endingSignal != 0) endAtOnce(sig);
    endingSignal = sig;
    ::alarm(1);
  }
  unsigned char byte = static_cast<unsigned char>(sig);
  ssize_t ignored = ::write(signalPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void watchSignal(int sig, void (*handler)(int) = noteSignal) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

// Prepares the last resort's reset: attributes off, default colours, the
// cursor shown and put below the field on row `row` (0-based).
void prepareEmergencyReset(int row) {
  // CAN first: it abandons any escape sequence the program was in the middle
  // of sending when the signal came.
  std::string text = "\x18";
  for (const char* cap : {exit_attribute_mode, orig_pair, cursor_normal}) {
    if (cap != nullptr) text += cap;
  }
  if (cursor_address != nullptr) text += tiparm(cursor_address, row, 0);
  text += "\r\n";
  emergencyLength = 0;
  size_t length = std::min(text.size(), sizeof emergencyReset);
  std::memcpy(emergencyReset, text.data(), length);
  emergencyLength = static_cast<sig_atomic_t>(length);
}

void openSignalPipe() {
  if (signalPipe[0] >= 0) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  for (int sig : kWatchedSignals) watchSignal(sig);
  watchSignal(SIGALRM, endAtOnce);
}

// Makes curses draw on the normal screen, so the program's last picture
// stays there when it ends. curses has already queued the switch to the
// alternate screen when it starts: let it out and switch straight back. Then
// the strings for entering and leaving the alternate screen are emptied in
// place (curses keeps two views of the terminal's description, and
// tigetstr gives the one it draws with), so neither a resume nor the end switches again.
void stayOnNormalScreen() {
  char* enter = tigetstr("smcup");
  char* leave = tigetstr("rmcup");
  std::string leaveNow = hasCapability(leave) ? leave : "";
  refresh();
  if (!leaveNow.empty()) putp(leaveNow.c_str());
  std::fflush(stdout);
  for (char* text : {enter, leave, enter_ca_mode, exit_ca_mode}) {
    if (hasCapability(text)) text[0] = '\0';
  }
}

// Writes all the bytes to the terminal, as curses' own output does.
void writeOut(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {  // a terminal set not to block: wait until it takes more
      pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      ::poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the terminal is gone: the next wait finds out
    done += static_cast<size_t>(n);
  }
}

// Why the terminal that TERM names cannot show the field, or "" when it
// can. Reads its description and sends nothing to it. A terminal that cannot
// place the cursor would show a row or two and then nothing while the game
// went on unseen, so it is refused as a type without a description is.
std::string terminalTypeProblem() {
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) return "set TERM to the terminal's type";
  bool placesCursor = hasCapability(tigetstr("cup"));
  del_curterm(cur_term);
  return placesCursor ? "" : "it cannot place the cursor; set TERM to the terminal's type";
}

// Words of text laid out in lines of at most width characters.
std::vector<std::string> wrapWords(const std::string& text, int width) {
  std::vector<std::string> out(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    std::string& line = out.back();
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      out.push_back(word);
    } else {
      if (!line.empty()) line += ' ';
      line += word;
    }
  }
  return out;
}

}  // namespace

TerminalPlatform::TerminalPlatform()
    : random_(static_cast<uint32_t>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

TerminalPlatform::~TerminalPlatform() { restore(); }

void TerminalPlatform::start() {
  openSignalPipe();
  unicode_ = localeIsUtf8();
  decoder_ = KeyDecoder(unicode_);
  foundModesValid = ::tcgetattr(STDIN_FILENO, &foundModes) == 0;
  const char* term = std::getenv("TERM");
  std::string refusal =
      std::string("cannot use a terminal of type \"") + (term ? term : "") + "\": ";
  if (std::string problem = terminalTypeProblem(); !problem.empty()) {
    throw std::runtime_error(refusal + problem);
  }
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    throw std::runtime_error(refusal + "set TERM to the terminal's type");
  }
  cbreak();  // signals stay on: Ctrl-C, Ctrl-Z and Ctrl-\ reach the handlers
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    defaultColoursOk_ = use_default_colors() == OK;
    depth_ = depthForColours(COLORS);
  }
  colours_ = ColourTable(depth_);
  direct_ = TerminfoWriter::suits(depth_);
  if (direct_) writer_ = TerminfoWriter(colours_, unicode_, defaultColoursOk_, COLS);
  stayOnNormalScreen();
  active_ = true;
  resize();
}

void TerminalPlatform::restore(CursorAtEnd cursor) {
  ::alarm(0);
  player_.play(0);
  leaveTerminal(cursor);
  player_.close();  // before anything is printed: the closing silences standard error
}

void TerminalPlatform::leaveTerminal(CursorAtEnd cursor) {
  if (!active_) return;
  drawPending();
  active_ = false;
  int row = std::min(kFieldHeight, LINES) - 1;
  int column = 0;
  if (cursor == CursorAtEnd::program) {
    row = std::clamp(wanted_.cursorRow(), 1, std::max(LINES, 1)) - 1;
    column = std::clamp(wanted_.cursorColumn(), 1, std::max(COLS, 1)) - 1;
  }
  if (direct_) writeOut(writer_.park());
  attrset(A_NORMAL);
  endwin();
  if (cursor_address != nullptr) putp(tiparm(cursor_address, std::max(row, 0), column));
  // Below the field the cursor takes a line of its own, where the shell's
  // prompt (or the stopped-job notice) goes.
  if (cursor == CursorAtEnd::belowField) std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

void TerminalPlatform::enterTerminal() {
  reset_prog_mode();
  active_ = true;
  shownValid_ = false;
  resize();
}

// --- drawing ---

short TerminalPlatform::pairFor(int fg, int bg) {
  if (depth_ == ColourDepth::none || (fg < 0 && bg < 0)) return 0;
  auto found = pairs_.find({fg, bg});
  if (found != pairs_.end()) return found->second;
  if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: default colours
  short pair = nextPair_++;
  init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  pairs_[{fg, bg}] = pair;
  return pair;
}

void TerminalPlatform::drawCell(int x, int y, const Cell& cell) {
  CellLook look = cellLook(cell, colours_, unicode_, defaultColoursOk_);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.blink) attrs |= A_BLINK;
  // A blank shows only its background: drawn so, a blank whose foreground
  // alone changed costs the terminal nothing.
  if (look.inkFree()) {
    look.fg = look.bg;
    attrs = A_NORMAL;
  }
  short pair = pairFor(look.fg, look.bg);
  // Writing the terminal's bottom-right cell reports an error but draws.
  if (unicode_) {
    wchar_t text[2] = {static_cast<wchar_t>(look.ch), 0};
    cchar_t wide;
    setcchar(&wide, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, y - 1, x - 1, &wide);
  } else {
    chtype plain = static_cast<unsigned char>(look.ch);
    mvwaddch(stdscr, y - 1, x - 1, plain | attrs | COLOR_PAIR(pair));
  }
}

void TerminalPlatform::drawField(bool everything) {
  framePending_ = false;
  if (direct_) {
    writeOut(writer_.frame(wanted_, everything || !shownValid_));
    shown_ = wanted_;
    shownValid_ = true;
    return;
  }
  if (everything) werase(stdscr);
  for (int y = 1; y <= kFieldHeight; ++y) {
    for (int x = 1; x <= kFieldWidth; ++x) {
      const Cell& cell = wanted_.cell(x, y);
      if (everything || !shownValid_ || cell != shown_.cell(x, y)) drawCell(x, y, cell);
    }
  }
  wmove(stdscr, wanted_.cursorRow() - 1, wanted_.cursorColumn() - 1);
  if (everything) clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  shown_ = wanted_;
  shownValid_ = true;
}

void TerminalPlatform::drawSizeRequest(int cols, int rows) {
  werase(stdscr);
  attrset(A_NORMAL);
  const std::string sentences[] = {
      "Please make this window larger.",
      "It needs " + std::to_string(kFieldWidth) + " columns and " + std::to_string(kFieldHeight) +
          " rows;",
      "it has " + std::to_string(cols) + " columns and " + std::to_string(rows) + " rows.",
  };
  std::vector<std::string> wrapped;
  for (const std::string& sentence : sentences) {
    for (std::string& line : wrapWords(sentence, std::max(cols, 1))) wrapped.push_back(line);
  }
  for (int i = 0; i < static_cast<int>(wrapped.size()) && i < rows; ++i) {
    mvwaddnstr(stdscr, i, 0, wrapped[i].c_str(), cols);
  }
  wmove(stdscr, std::min(static_cast<int>(wrapped.size()), rows - 1), 0);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  shownValid_ = false;
}

void TerminalPlatform::resize() {
  if (!active_) return;
  winsize size{};
  int cols = COLS, rows = LINES;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    cols = size.ws_col;
    rows = size.ws_row;
  }
  resizeterm(rows, cols);
  writer_.resized(cols);
  prepareEmergencyReset(std::min(rows, kFieldHeight) - 1);
  bool wasTooSmall = tooSmall_;
  tooSmall_ = cols < kFieldWidth || rows < kFieldHeight;
  if (tooSmall_ && !wasTooSmall) haltBegins();
  if (!tooSmall_ && wasTooSmall) haltEnds();
  if (tooSmall_) {
    drawSizeRequest(cols, rows);
  } else {
    drawField(true);
  }
}

void TerminalPlatform::present(const Screen& screen) {
  wanted_ = screen;
  framePending_ = true;
  // With a key already waiting the program takes it at once and draws on: a
  // frame drawn now would be covered before anyone could see it. It goes out
  // before the program next waits, or leaves.
  if (decoder_.empty()) drawPending();
}

void TerminalPlatform::drawPending() {
  if (framePending_ && active_ && !tooSmall_) drawField(false);
  framePending_ = false;
}

// --- waiting, keys and signals ---

uint64_t TerminalPlatform::nowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void TerminalPlatform::wait(uint64_t deadlineMs, bool forKey) {
  expectTonesOnce();
  bool polled = false;
  for (;;) {
    handleSignals();
    uint64_t now = nowMs();
    if (decoder_.pending() && now >= lastByteMs_ + kEscapeWaitMs) decoder_.endOfWait();
    bool done = !tooSmall_ && ((forKey && !decoder_.empty()) || now >= deadlineMs);
    if (done && polled) return;
    uint64_t until = done ? now : tooSmall_ ? kForever : deadlineMs;
    if (decoder_.pending()) until = std::min(until, lastByteMs_ + kEscapeWaitMs);
    // A wait that lasts wakes at its deadline through the timer, once: the
    // kernel lets a poll's own timeout run late by a fraction of its length.
    // Without the timer, long sleeps are cut into short polls instead.
    bool timed = until != kForever && until > now && timer_.arm(until);
    int waitMs = until == kForever || timed
                     ? -1
                     : static_cast<int>(std::min<uint64_t>(until - now, kLongestPollMs));
    if (waitMs != 0) drawPending();  // the program waits: show what it has drawn
    pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {timer_.fd(), POLLIN, 0}};
    int ready = ::poll(fds, timed ? 3 : 2, waitMs);
    polled = true;
    if (timed && (fds[2].revents & POLLIN)) timer_.clear();
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw TerminalGone{};
    }
    if (fds[0].revents & POLLIN) {
      readInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw TerminalGone{};
    }
  }
}

void TerminalPlatform::readInput() {
  unsigned char buffer[4096];
  ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw TerminalGone{};  // end of input, or the terminal hung up
  decoder_.feed(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n)));
  lastByteMs_ = nowMs();
  // A key does not open the audio device: typing is silence, and a tone
  // that follows opens the device itself, sounding as long as asked.
}

void TerminalPlatform::handleSignals() {
  unsigned char signals[64];
  ssize_t n;
  while ((n = ::read(signalPipe[0], signals, sizeof signals)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      int sig = signals[i];
      if (isEndingSignal(sig)) throw SignalEnd{sig};
      if (sig == SIGTSTP) {
        suspend();
      } else if (sig == SIGCONT) {
        // Continued after a stop that did not come through suspend(): the
        // terminal may hold anything now.
        if (skipNextContinue_) {
          skipNextContinue_ = false;
        } else if (active_) {
          reset_prog_mode();
          shownValid_ = false;
          resize();
        }
      } else if (sig == SIGWINCH) {
        resize();
      }
    }
  }
}

void TerminalPlatform::haltBegins() {
  if (halts_++ == 0) haltSince_ = nowMs();
}

void TerminalPlatform::haltEnds() {
  if (halts_ > 0 && --halts_ == 0) haltedMs_ += nowMs() - haltSince_;
}

uint64_t TerminalPlatform::haltedMs() {
  return haltedMs_ + (halts_ > 0 ? nowMs() - haltSince_ : 0);
}

void TerminalPlatform::suspend() {
  haltBegins();
  player_.play(0);
  player_.drain();  // the device takes silence before the process stops
  leaveTerminal(CursorAtEnd::belowField);
  // Stop for real with the default action, then take the signal back.
  signal(SIGTSTP, SIG_DFL);
  skipNextContinue_ = true;
  raise(SIGTSTP);
  watchSignal(SIGTSTP);
  enterTerminal();
  player_.play(hz_);
  haltEnds();
}

bool TerminalPlatform::pollKey(int waitMs) {
  wait(nowMs() + static_cast<uint64_t>(std::max(waitMs, 0)), true);
  return !decoder_.empty();
}

KeyEvent TerminalPlatform::takeKey() {
  wait(kForever, true);
  return decoder_.take();
}

void TerminalPlatform::sleepUntil(uint64_t deadlineMs) { wait(deadlineMs, false); }

// --- tones, time, random ---

// The first wait comes after the first frame: the audio library loads and
// the device opens then, on the player's thread, ahead of the first tone.
void TerminalPlatform::expectTonesOnce() {
  if (tonesExpected_) return;
  tonesExpected_ = true;
  player_.expect();
}

void TerminalPlatform::tone(int hz) {
  hz_ = hz;
  player_.play(hz);
}

TimeOfDay TerminalPlatform::timeOfDay() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000 / 10)};
}

void TerminalPlatform::randomize() {
  random_.seed(
      static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

int TerminalPlatform::randomBelow(int n) {
  if (n <= 0) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(random_);
}

}  // namespace pf
