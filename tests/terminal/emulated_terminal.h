// SPDX-License-Identifier: MIT
// A terminal emulator (libvterm) set up as a described terminal, for the
// terminfo writer's bytes; and the faults of real terminals that do less
// than their description says, played by a thin layer over it: a repeat
// ignored, blanks brought in by inserting characters, deleting or
// inserting lines or scrolling in the default colours whatever the pen,
// erases that never take the pen's background, and the terminal's name.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"
#include "terminal/colour_map.h"
#include "terminal/key_decoder.h"
#include "terminal/terminfo_writer.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace pf::test {

// What a terminal does of what its description claims.
struct TerminalModel {
  const char* name = "libvterm";
  bool repeats = true;       // rep: CSI n b repeats the character before
  bool insertsInPen = true;  // ich: the blanks inserted take the pen's background
  bool deletesInPen = true;  // dch: the blanks at the line's end take it
  bool scrollsInPen = true;  // the line il, dl, an index or a line feed brings in takes it
  bool erasesInPen = true;   // el, ed, ech and clear take it (back_color_erase)
  int type = 0;              // the type it answers with to DA2 (0: libvterm's own)
};

// libvterm as it is, and the terminals whose faults were seen:
inline const TerminalModel kLibvterm{};
// urxvt under TERM=xterm-256color, which ignores rep;
inline const TerminalModel kNoRepeat{"no repeat", false};
// kitty, where a line brought in by scrolling is blank in the default colours;
inline const TerminalModel kScrollsInDefault{"scrolled-in lines in default colours", true, true,
                                             true, false};
// Konsole, whose inserted characters are blanks in its default colours;
inline const TerminalModel kInsertsInDefault{"inserted blanks in default colours", true, false};
// GNU screen (defbce off) under TERM=xterm-256color: no rep and no erase in
// the pen's colour, and it says it is screen.
inline const TerminalModel kGnuScreen{"GNU screen", false, false, false, false, false, 83};

inline const TerminalModel* const kModels[] = {&kLibvterm, &kNoRepeat, &kScrollsInDefault,
                                               &kInsertsInDefault, &kGnuScreen};

class EmulatedTerminal {
 public:
  // Loads the description of term as curses would (the current one while
  // this lives) and sets up an emulator of the size given.
  EmulatedTerminal(const char* term, bool unicode, const TerminalModel& model = kLibvterm,
                   int cols = Screen::kWidth, int rows = Screen::kHeight);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  bool ok() const { return ok_; }
  ColourDepth depth() const;
  int cols() const { return cols_; }
  // The bytes reach the emulator through the model's faults.
  void show(std::string_view bytes);
  // What the terminal answered since the last call.
  std::string takeAnswers();

  struct Shown {
    char32_t ch = U' ';
    int fg = -1, bg = -1;  // palette indexes; -1 the default colour, -2 a direct colour
    bool bold = false, reverse = false, blink = false;
  };
  Shown cell(int x, int y) const;
  int cursorColumn() const;
  int cursorRow() const;
  // How often the whole screen was erased at once: from its first cell, or
  // all of it. tmux keeps each screen so erased in the pane's history.
  int wholeScreenErases() const { return wholeScreenErases_; }

 private:
  void pass(std::string_view bytes);
  // A sequence whose blanks the model gives the default background.
  void inDefaultColours(std::string_view sequence);
  void sequence(std::string_view bytes, char privateMark, char final);

  TerminalModel model_;
  int cols_;
  bool ok_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  std::string answers_;
  int wholeScreenErases_ = 0;
  // The escape sequence being read, across calls.
  std::string pending_;
};

// Where the emulator differs from the screen, in words (the first five
// cells and the cursor); empty when it shows the screen. A blank shows only
// its background (and reverse video).
std::string differences(const EmulatedTerminal& t, const Screen& screen, const ColourTable& table,
                        bool unicode);

// A terminfo writer for an emulated terminal, its answers to the writer's
// questions read back as the terminal platform reads them.
struct WriterOnTerminal {
  WriterOnTerminal(const char* term, bool unicode, const TerminalModel& model = kLibvterm);
  // One frame, and the answers it brings, as the program draws it: when an
  // answer leaves what the terminal shows unknown, the field is drawn again
  // whole. The frame's own bytes (without any drawing again).
  std::string draw(const Screen& screen, bool everything = false);
  // Every byte sent to the terminal so far.
  size_t bytesSent = 0;

  EmulatedTerminal terminal;
  ColourTable table;
  bool unicode;
  TerminfoWriter writer;
  KeyDecoder replies;
};

}  // namespace pf::test
