// SPDX-License-Identifier: MIT
// Draws the field straight through the capabilities of the terminal's
// terminfo description, as a terminal multiplexer's tty layer does: only the
// cells that look different from what the terminal shows, each run after the
// cheapest cursor move (or by rewriting the few unchanged cells between),
// with only the changes of colour and attribute the next cell needs. Runs of
// one look go out as one erase (to the line's end or of n characters) or one
// repeated character where the terminal has them and they cost less; blanks
// of one background from some cell to the field's end, over more than one
// row, as one erase below; and a screen that changes almost everywhere is
// cleared first. Only the rows the screen model wrote since the last frame
// are looked at. Every sequence comes from the terminal description
// (terminal/terminfo.h).
//
// Many terminals do less than the description that TERM names says, so the
// writer trusts only what it can check or what does not depend on it:
//  - cells that inserting or deleting characters or lines brings in are
//    taken to be blanks of the terminal's default background only when the
//    pen has that background; otherwise they are unknown, and drawn;
//  - rows move up by deleting and inserting lines, never by line feeds in a
//    scroll region, which a multiplexer keeps in its scrollback;
//  - repeating a character is used only once the terminal has shown it
//    repeats (the first frame asks, and the cursor's report answers);
//  - erasing in the pen's background (back_color_erase) is the
//    description's, unless the terminal names itself as GNU screen, which
//    erases in its default colours: the field is then drawn again without;
//  - only the first frame clears the screen from its first cell, as clear
//    does: tmux keeps a screen erased so in the pane's history, so a later
//    whole redraw writes the first cell and erases below it, and no erase
//    below starts there.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/cell_look.h"
#include "terminal/colour_map.h"
#include "terminal/key_decoder.h"
#include "terminal/terminfo.h"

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
  // terminalCols, terminalRows: the size of the whole terminal. A written
  // cell in its last column leaves the cursor in the margin; erasing reaches
  // beyond the field only where the terminal is the field's size.
  TerminfoWriter(const ColourTable& colours, bool unicode, bool defaultColours, int terminalCols,
                 int terminalRows = Screen::kHeight);

  // The bytes that bring the terminal from what it shows to `wanted`, the
  // cursor left at wanted's. With everything (or when what the terminal
  // shows is unknown) it clears the terminal first and draws all the field.
  // They stand until the next frame: the writer keeps one buffer for them.
  const std::string& frame(const Screen& wanted, bool everything);
  // The bytes that clear the whole terminal, the cursor left at the top
  // left; the pen as it stands. Only the first clear keeps what the
  // terminal showed in a multiplexer's scrollback, as clear does: tmux
  // keeps every screen cleared from its first cell, which the field is
  // not (its first cell is written as a blank, the rest erased below).
  std::string clearing();
  // The terminal has a new size: what it shows is unknown.
  void resized(int terminalCols, int terminalRows = Screen::kHeight);
  // The terminal answered the first frame's questions; true when what it
  // shows cannot be trusted and the field must be drawn again whole.
  bool heard(const TerminalReply& reply);
  // The first frame's questions are not all answered yet.
  bool awaitingReplies() const { return probe_.awaitingType || probe_.awaitingPosition; }
  // The bytes that give the terminal back its normal attributes and
  // colours (the normal attributes' sequence gives the terminal's own
  // colours back too, as every pen drawn from scratch here has it), for
  // leaving; afterwards what the terminal shows is unknown.
  std::string park();
  // The same, and the cursor left at (x, y), 1-based: moved only where it
  // does not stand there already.
  std::string leaving(int x, int y);

 private:
  static constexpr int kCells = Screen::kWidth * Screen::kHeight;

  using Look = CellLook;
  struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, reverse = false, blink = false;
    bool operator==(const Pen&) const = default;
  };
  using RowLooks = std::array<Look, Screen::kWidth>;

  // What the terminal shows, and where its pen and cursor stand.
  struct Shown {
    std::array<Look, kCells> looks{};
    // The screen's cells and row stamps the looks were last drawn from: a
    // row whose stamp is unchanged holds the same cells, and is skipped.
    std::array<Cell, kCells> cells{};
    std::array<uint64_t, Screen::kHeight> stamps{};
    bool valid = false;
    Pen pen;
    bool penKnown = false;
    int cursorX = 1, cursorY = 1;
    bool cursorKnown = false;
    // Where the column is not known, because the cursor waits in the
    // margin after the terminal's last column, it is still on cursorY.
    bool rowKnown = false;
  };

  // The sequences without parameters, read from the description once.
  struct Caps {
    std::string sgr0, clear, ed, el, cr, home, cuf1, cub1, bold, reverse, blink, origPair;
    std::string dch, ich;  // deleting and inserting one character (present or not)
    std::string dl1, il1;  // deleting and inserting one line (present or not)
    bool bce = false;
    bool repClaimed = false;                        // the description has rep
    bool rep = false;                               // and the terminal has shown that it repeats
    bool newlineDown = false;                       // cud1 is a line feed
    std::array<uint8_t, Screen::kWidth + 1> cuf{};  // bytes of a move n right
  };

  // The sequences with parameters, each worked out once from the
  // description (working one out costs more than drawing a cell).
  enum class Param {
    right,
    left,
    column,
    row,
    down,
    up,
    eraseChars,
    deleteChars,
    insertChars,
    foreground,
    background,
    kinds
  };
  const std::string& param(Param kind, int n) const;
  static terminfo::Str capOf(Param kind);
  const std::string& cursorTo(int x, int y) const;
  // The sequence of cap with its parameters, worked out once and kept
  // among made_ where slot names its place in a table (0: not yet);
  // without a slot, worked out each time.
  const std::string& remembered(uint16_t* slot, terminfo::Str cap, int p1, int p2 = 0) const;
  // The questions the first frame asks the terminal: its type, where the
  // description erases in the pen's colour, and whether it repeats a
  // character; the cursor's report after them is the last answer.
  std::string questions();

  // The look of a cell, from a small table of the cells met lately: a
  // screen holds few kinds of cell.
  Look lookOf(const Cell& cell) const;
  void looksOfRow(const Screen& wanted, int y, RowLooks& out) const;
  static bool sameToSee(const Look& a, const Look& b);
  // Whether writing the look with the pen as it stands shows it right
  // (asked before every cell drawn).
  bool penShows(const Look& look) const {
    const Pen& pen = shown_.pen;
    if (!shown_.penKnown) return false;
    if (look.inkFree()) return pen.bg == look.bg && !pen.reverse;
    return pen == Pen{look.fg, look.bg, look.bold, look.reverse, look.blink};
  }
  // Whether an erase with the pen as it stands leaves blanks of this
  // background: the terminal erases in the pen's background (or, without
  // back_color_erase, in its default one), and blink or reverse video
  // would tint the erased cells on some terminals.
  bool penErasesTo(int bg) const;
  bool canEraseTo(int bg) const { return caps_.bce || bg < 0; }
  // Whether cells that inserting, deleting or scrolling brings in come with
  // the pen as it stands as blanks of the terminal's default background.
  bool penFillsDefault() const;
  // The cheapest way to make the pen show the look, applied; forErase also
  // leaves blink and reverse video off.
  void setPen(const Look& look, std::string& out, bool forErase = false);
  // The cheapest way to bring the cursor to (x, y) (1-based); nothing
  // where it stands there.
  std::string wayTo(int x, int y) const;
  // The same, applied. Most moves are to where the cursor already stands,
  // after a cell: those are answered here, before every cell drawn.
  void moveTo(int x, int y, std::string& out) {
    if (!shown_.cursorKnown || shown_.cursorX != x || shown_.cursorY != y) moveCursor(x, y, out);
  }
  void moveCursor(int x, int y, std::string& out);
  // The unchanged cells from x1 up to x2 (not included) of row y written
  // again, where the pen shows them as they are; false otherwise.
  bool rewriteFits(int x1, int x2, int y, std::string& out, size_t limit) const;
  void putGlyph(char32_t ch, std::string& out);
  // The cursor has passed the terminal's last column: its row is known,
  // not its column.
  void inMargin();

  // Everything from a cleared terminal.
  void drawAll(const Screen& wanted, std::string& out);
  // The cells of row y that look different from what the terminal shows;
  // outside columns from..to it shows what it should already. mayShift:
  // the row may be moved sideways first (never on a cleared terminal, where
  // nothing is there to move).
  void drawRow(int y, const RowLooks& want, std::string& out, bool mayShift = true, int from = 1,
               int to = Screen::kWidth);
  // Bytes to write the changed cells of x1..x2 one by one, the row showing
  // `shown`.
  size_t plainCost(int x1, int x2, const RowLooks& want, const Look* shown) const;
  // Where row y's changed stretch, columns a..b (the first and last that
  // look different), is what it shows moved sideways (text that scrolls
  // along a row), the cells are moved by deleting and inserting
  // characters, when that and the cells still to write cost less than
  // writing them all; true when they are.
  bool shiftRow(int y, const RowLooks& want, int a, int b, std::string& out);
  static constexpr int kShiftAtLeast = 8;
  // Where changed rows should show what the rows below them show (a window
  // as wide as the terminal scrolled up), the band moves up a line by
  // deleting the line at its top and inserting one at its foot, when that
  // and the line it brings in cost less than drawing the rows. The rows of
  // a band moved are marked changed, to be drawn.
  // Rows from erasedFrom on were erased below this frame.
  void scrollRows(const Screen& wanted, int erasedFrom, std::array<RowLooks, Screen::kHeight>& want,
                  std::array<bool, Screen::kHeight>& rowChanged, std::string& out);
  // Where every cell from one on to the field's end should be a blank of
  // one background that an erase gives, and the cells that are not yet lie
  // on more than one row, they are erased below in one (never from the
  // first cell: a multiplexer keeps a screen erased from there in its
  // history). What the rows still need is drawn afterwards. The first row
  // erased, or one past the field's last when nothing was.
  int eraseBelow(const std::array<RowLooks, Screen::kHeight>& want,
                 const std::array<bool, Screen::kHeight>& rowChanged, std::string& out);
  // The row's stamp and cells, as drawn.
  void recordRow(const Screen& wanted, int y);

  ColourTable colours_;
  bool unicode_ = true;
  bool defaultColours_ = true;
  int terminalCols_ = Screen::kWidth;
  int terminalRows_ = Screen::kHeight;
  Caps caps_;
  Shown shown_;
  bool clearedOnce_ = false;
  struct Probe {
    bool sent = false;
    bool awaitingType = false, awaitingPosition = false;
  } probe_;
  // The sequences worked out so far, where a reference to one stays good,
  // and where each kind's by value and each cell's cursor move stand
  // among them (1 the first, 0 not worked out yet): small tables, as most
  // are never asked for.
  mutable std::deque<std::string> made_;
  mutable std::array<std::array<uint16_t, 256>, static_cast<size_t>(Param::kinds)> params_{};
  mutable std::array<uint16_t, kCells> cursorMoves_{};
  mutable std::string scratch_;
  // A repeated character's sequence, for the runs met lately.
  const std::string& repeatOf(char32_t ch, int n) const;
  struct CachedRepeat {
    char32_t ch = 0;
    int n = 0;
    std::string bytes;
  };
  mutable std::array<CachedRepeat, 32> repeats_{};
  struct CachedLook {
    Cell cell;
    bool filled = false;
    Look look;
  };
  mutable std::array<CachedLook, 64> looks_{};
  // The buffers of every frame, kept from frame to frame: the bytes, the
  // pens weighed against each other, and the rows' looks.
  std::string out_, freshPen_, deltaPen_;
  std::unique_ptr<std::array<RowLooks, Screen::kHeight>> wantRows_;
  // Of each row to draw, the columns outside which it shows what it should.
  struct Span {
    int from = 1, to = Screen::kWidth;
  };
  std::array<Span, Screen::kHeight> spans_{};
};

}  // namespace pf
