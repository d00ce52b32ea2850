// Draws the field straight through the capabilities of the terminal's
// terminfo description, as a terminal multiplexer's tty layer does: only the
// cells that look different from what the terminal shows, each run after one
// cursor move (or by rewriting the few unchanged cells between), with only
// the changes of colour and attribute the next cell needs. curses' own
// update would scroll rows and send both colours around every blank. Every
// sequence comes from the description that curses has set up.
#pragma once

#include <array>
#include <string>

#include "console/screen.h"
#include "terminal/cell_look.h"
#include "terminal/colour_map.h"

namespace pf {

class TerminfoWriter {
 public:
  // Whether the current terminal description has what drawing at this depth
  // needs: absolute cursor moves, clearing, the attributes (and colours)
  // by number, and no writing glitches. Otherwise curses draws.
  static bool suits(ColourDepth depth);

  TerminfoWriter() = default;
  // Colours drawn as the table gives them; a default colour is drawn as
  // white on black unless the terminal can show its own default colours.
  // unicode: characters in UTF-8, otherwise their ASCII stand-ins.
  // terminalCols: the width of the whole terminal, where a written cell
  // leaves the cursor in the margin.
  TerminfoWriter(const ColourTable& colours, bool unicode, bool defaultColours, int terminalCols);

  // The bytes that bring the terminal from what it shows to `wanted`, the
  // cursor left at wanted's. With everything (or when what the terminal
  // shows is unknown) it clears the terminal first and draws all the field.
  std::string frame(const Screen& wanted, bool everything);
  // The terminal has a new size: what it shows is unknown.
  void resized(int terminalCols);
  // The bytes that give the terminal back its normal attributes and
  // colours, for leaving; afterwards what the terminal shows is unknown.
  std::string park();

 private:
  using Look = CellLook;
  struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, reverse = false, blink = false;
    bool operator==(const Pen&) const = default;
  };

  Look lookOf(const Cell& cell) const;
  static bool sameToSee(const Look& a, const Look& b);
  // Whether writing the look with the pen as it stands shows it right.
  bool penShows(const Look& look) const;
  // The cheapest way to make the pen show the look, applied.
  void setPen(const Look& look, std::string& out);
  // The cheapest way to bring the cursor to (x, y) (1-based), applied.
  void moveTo(int x, int y, std::string& out);
  void putGlyph(char32_t ch, std::string& out);

  ColourTable colours_;
  bool unicode_ = true;
  bool defaultColours_ = true;
  int terminalCols_ = Screen::kWidth;

  std::array<Look, Screen::kWidth * Screen::kHeight> shown_{};
  bool shownValid_ = false;
  Pen pen_;
  bool penKnown_ = false;
  int cursorX_ = 1, cursorY_ = 1;
  bool cursorKnown_ = false;
};

}  // namespace pf
