// SPDX-License-Identifier: MIT
// The console operations the programs are written against: windows, cursor,
// colours, text, keys, pauses, tones, time, random numbers and the end of
// the program. The screen lives in memory and is shown when the program
// waits (and before long file work), so the terminal receives one update
// per wait.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/platform.h"
#include "console/screen.h"

namespace pf {

class Console {
 public:
  explicit Console(Platform& platform) : platform_(platform) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Platform& platform() { return platform_; }

  void setWindow(int x1, int y1, int x2, int y2) { screen_.setWindow(x1, y1, x2, y2); }
  void clearWindow() { screen_.clearWindow(); }
  void deleteLine() { screen_.deleteLine(); }
  void gotoXY(int x, int y) { screen_.gotoXY(x, y); }
  int whereX() const { return screen_.whereX(); }
  int whereY() const { return screen_.whereY(); }
  void setTextColour(int c) { screen_.setTextColour(c); }
  void setBackground(int c) { screen_.setBackground(c); }

  void writeText(std::string_view text) { screen_.writeText(text); }
  void writeChar(char ch) { screen_.writeChar(static_cast<uint8_t>(ch)); }
  void writeNumber(long value) { screen_.writeNumber(value); }
  void writeLine(std::string_view text = {}) { screen_.writeLine(text); }

  // Line input, echoed at the cursor: Backspace erases, at most 126
  // characters are taken, Enter ends it and moves to the next row. The result
  // is the first maxLen characters typed.
  std::string readLine(int maxLen);
  // Waits for a key, unechoed. A key without a character gives 0, and the
  // next call its scan code.
  int readKey();
  // True while a key is waiting; consumes nothing.
  bool keyPressed();
  void delayMs(int ms);

  // Sounds hz hertz until soundOff or the next soundOn; below 19 ignored.
  void soundOn(int hz);
  void soundOff();

  void randomize() { platform_.randomize(); }
  int randomBelow(int n) { return n <= 0 ? 0 : platform_.randomBelow(n); }
  TimeOfDay getTime() { return platform_.timeOfDay(); }

  // Ends the program with that exit status; the screen stays as it is.
  [[noreturn]] void endProgram(int code);

  // Shows the screen now. The waits call it; so does a program before work
  // that can take a while without waiting (a long file search or rewrite),
  // so that what it shows meanwhile is on the terminal meanwhile.
  void present() { platform_.present(screen_); }
  // Runs a program's body. However it ends (it returns, endProgram, a failed
  // file operation, any other exception), the screen as it then stands is
  // shown before the end goes on: the last picture is the program's whole
  // work, not the frame of its last wait.
  void run(const std::function<void()>& body);

  static constexpr int kMaxTypedLine = 126;

 private:
  Platform& platform_;
  Screen screen_;
  int pendingScan_ = -1;
  // Polls in a row without any other console work between them: each waits
  // a little longer, so a loop that only polls costs no CPU.
  int idlePolls_ = 0;
  uint64_t wokeAt_ = 0;
  uint64_t overslept_ = 0;
};

}  // namespace pf
