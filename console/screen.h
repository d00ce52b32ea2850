// SPDX-License-Identifier: MIT
// The 80x25 text screen held in memory: cells, the current window, the
// cursor and the current attribute. Every rule of writing, wrapping,
// scrolling and deleting lines is decided here; nothing here does I/O.
// Each row carries a stamp that changes whenever the row is written, so that
// whoever draws the screen looks only at the rows written since it last did.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

namespace pf {

// Colours of one cell. fg is 0-15, bg 0-7. A console starts in the
// terminal's own default colours, which no colour number names; the two
// flags mark them until a program sets a colour of its own.
struct Attribute {
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool blink = false;
  bool defaultFg = true;
  bool defaultBg = true;

  bool operator==(const Attribute&) const = default;
};

// A screen cell: a PC character-set code and its attribute.
struct Cell {
  uint8_t ch = ' ';
  Attribute attr;

  bool operator==(const Cell&) const = default;
};

// A window in absolute, 1-based screen coordinates.
struct Window {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;

  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
  bool operator==(const Window&) const = default;
};

class Screen {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 25;

  Screen();
  Screen(const Screen&) = default;
  // Copies only the rows whose stamps differ: a row with the same stamp
  // holds the same cells already.
  Screen& operator=(const Screen& other);

  // Ignored when the rectangle is empty or leaves the screen; otherwise the
  // window becomes current with the cursor at its (1,1).
  void setWindow(int x1, int y1, int x2, int y2);
  // Blanks the window in the current attribute; cursor to (1,1).
  void clearWindow();
  // Removes the cursor's row; the rows below move up and a blank row in the
  // current attribute enters at the bottom. The cursor stays put.
  void deleteLine();
  // Window-relative; ignored when outside the window.
  void gotoXY(int x, int y);
  int whereX() const { return curX_; }
  int whereY() const { return curY_; }

  // Foreground c; bits 4-7 set mean foreground c AND 15 with blink on.
  void setTextColour(int c);
  // Background c AND 7; foreground and blink kept.
  void setBackground(int c);

  // Writes every byte as a glyph (control bytes too: they are characters of
  // the PC set, never commands). Writing into the last column moves the
  // cursor at once to the next row, scrolling the window below its bottom.
  void writeText(std::string_view text);
  void writeChar(uint8_t ch);
  void writeNumber(long value);
  // Cursor to column 1 of the next row, scrolling at the bottom.
  void lineEnd();
  void writeLine(std::string_view text) {
    writeText(text);
    lineEnd();
  }
  // Erases the character before the cursor (line-input echo): the cursor
  // steps back, onto the end of the row above when it stands in column 1.
  void backspace();

  // Absolute, 1-based cell access. Access that may write counts as a
  // write of the row. A cell off the screen is a fault of the caller: where
  // assertions are on it stops the program (it would read or write a
  // neighbouring row, unseen by the sanitizers).
  const Cell& cell(int x, int y) const {
    assert(onScreen(x, y));
    return rows_[order_[y - 1]][x - 1];
  }
  Cell& cell(int x, int y) {
    assert(onScreen(x, y));
    touch(y);
    return at(x, y);
  }
  static constexpr bool onScreen(int x, int y) {
    return x >= 1 && x <= kWidth && y >= 1 && y <= kHeight;
  }
  // The stamp of row y (1-based): a number no other writing of any row of
  // any screen has had. Two screens (or one screen at two times) whose row y
  // has the same stamp hold the same cells in it, since copies carry it.
  uint64_t rowStamp(int y) const { return stamps_[y - 1]; }
  const Window& window() const { return window_; }
  const Attribute& attribute() const { return attr_; }
  // The cursor in absolute coordinates.
  int cursorColumn() const { return window_.x1 + curX_ - 1; }
  int cursorRow() const { return window_.y1 + curY_ - 1; }

  // The characters of row y (1-based), or of columns x1..x2 of it, as bytes.
  std::string rowText(int y, int x1 = 1, int x2 = kWidth) const;
  // The whole screen as 25 lines of text, for test failure messages.
  std::string picture() const;

  // Equal when they show the same: cells, window, cursor and attribute.
  bool operator==(const Screen& other) const;

 private:
  using Row = std::array<Cell, kWidth>;
  // Moves rows top+1..bottom (absolute) of the window up by one and blanks
  // the bottom one.
  void scrollRows(int top, int bottom);
  void blankRow(int absY);
  Cell& at(int x, int y) {
    assert(onScreen(x, y));
    return rows_[order_[y - 1]][x - 1];
  }
  // Row y (absolute) has been written: it takes a new stamp.
  void touch(int y);
  void touchRows(int top, int bottom);

  // The rows are kept in any order, and order_ says which one is shown on
  // each screen row: a window as wide as the screen scrolls by turning the
  // order round, the cost of one row however many rows it has.
  std::array<Row, kHeight> rows_{};
  std::array<uint8_t, kHeight> order_{};
  std::array<uint64_t, kHeight> stamps_{};  // by screen row
  Window window_{};
  int curX_ = 1, curY_ = 1;
  Attribute attr_{};
};

}  // namespace pf
