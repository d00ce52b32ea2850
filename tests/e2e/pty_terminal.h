// SPDX-License-Identifier: MIT
// A built program running in a pseudo-terminal, its output read into a
// libvterm screen: the cells, colours and modes a player's terminal would
// show. The program runs under a small job-control parent of its own, as
// under a shell, so that Ctrl-Z really stops it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace pf::e2e {

struct PtyOptions {
  std::string program;              // path of the program to run
  std::vector<std::string> args;    // its arguments
  std::vector<std::string> prefix;  // run through this first (e.g. faketime)
  std::string folder = ".";         // its working folder
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";
  int rows = 25;
  int cols = 80;
  // The size the window reports to the program, where it is not the
  // emulator's (0: the emulator's): a huge window, of which the emulator
  // shows the top left.
  int windowRows = 0;
  int windowCols = 0;
  // More NAME=VALUE settings, replacing any of the same name; a NAME alone
  // removes the variable.
  std::vector<std::string> env;
};

// One cell as the terminal shows it. Colours are palette indexes, -1 for the
// terminal's default colour.
struct TermCell {
  char32_t ch = ' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  std::string text() const;  // the character as UTF-8
};

class PtyTerminal {
 public:
  explicit PtyTerminal(const PtyOptions& options);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Reads the program's output into the screen for up to ms milliseconds
  // (until the output ends, when the program has gone).
  void pump(int ms);
  // Reads output until none has come for quietMs (at most longestMs): the
  // frame being sent is then complete.
  void settle(int quietMs = 30, int longestMs = 300);
  // Pumps until cond holds on a complete frame, or timeoutMs passes (real
  // time); cond's result.
  bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
  bool waitForText(std::string_view text, int timeoutMs = 5000);

  // 1-based cell access and row text (UTF-8, trailing blanks kept).
  TermCell cell(int x, int y) const;
  std::string row(int y) const;
  std::string screenText() const;  // every row, one per line
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // The cursor, 1-based.
  int cursorColumn() const;
  int cursorRow() const;

  // Input as the keyboard sends it.
  void send(std::string_view bytes);
  // The window changes size (the program gets SIGWINCH).
  void resize(int rows, int cols);
  // A signal to the program itself.
  void signal(int sig);
  // Continues the stopped program (as the shell's fg does).
  void continueProgram();
  // True when the program is stopped (Ctrl-Z).
  bool stopped() const;
  bool waitStopped(int timeoutMs = 5000);
  // Closes the terminal, as when its window is closed or SSH drops.
  void hangUp();
  // Feeds bytes to the emulator as if another program wrote them (e.g. the
  // shell clearing the screen while the program is stopped).
  void feedEmulator(std::string_view bytes);

  // The program's wait status once it has ended, waiting up to timeoutMs.
  std::optional<int> waitExit(int timeoutMs = 5000);

  // Empty when the terminal is as a program should leave it: normal screen,
  // cursor visible, default colours and no video attributes, normal cursor
  // and keypad keys, no mouse or paste reporting, and the line discipline's
  // modes as they were at the start. Otherwise what is wrong.
  std::string restoreProblems();
  // The line discipline's modes now (none once the terminal is closed).
  std::optional<termios> lineModes() const;

  // The program's process id (the first of the prefix, when there is one;
  // -1 when it did not start).
  pid_t programPid() const { return program_; }

  // Bytes the program has sent to the terminal so far, and the bytes.
  size_t bytesReceived() const { return received_.size(); }
  const std::string& received() const { return received_; }

  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }

 private:
  friend struct VtermCallbacks;
  void start(const PtyOptions& options);
  void reap(bool block);
  // The program's output into the emulator.
  void write(const char* bytes, size_t n);

  int master_ = -1;
  pid_t parent_ = -1;   // the job-control parent
  pid_t program_ = -1;  // the program, leader of its own process group
  std::optional<int> status_;
  termios startModes_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int rows_ = 25;
  int cols_ = 80;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int mouse_ = 0;
  bool forwardReplies_ = true;
  std::string received_;
  std::string replies_;
};

// A wait status in words, for failure messages.
std::string describeStatus(std::optional<int> status);

}  // namespace pf::e2e
