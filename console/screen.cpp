// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace pf {

namespace {
// The last stamp handed out, shared by every screen.
std::atomic<uint64_t> lastStamp{0};

// Cells [first, last) all made `cell`: the first set, then the part set so
// far copied onto the next as a block, doubling (one cell at a time costs
// several times as much, as cells are 6 bytes).
void fillCells(Cell* first, Cell* last, const Cell& cell) {
  // An empty range has no first cell to set.
  if (first == last) return;
  *first = cell;
  // For 80 cells the copies are 1, 2, 4, 8, 16 and 32 long, then 16, cut short by the min. A copy
  // is no longer than the part already set, so source and target do not overlap.
  for (Cell* done = first + 1; done < last;) {
    Cell* end = std::min(last, done + (done - first));
    std::copy(first, first + (end - done), done);
    done = end;
  }
}
}  // namespace

// order_ maps a screen row to its place in rows_, so a row can move without its cells being
// copied.
Screen::Screen() {
  for (int y = 0; y < kHeight; ++y) order_[y] = static_cast<uint8_t>(y);
  touchRows(1, kHeight);
}

// A stamp is handed out once and copied only along with its row, so equal stamps on two screens
// mean equal rows. Any change to a row must therefore be stamped, or assignment would skip it.
// Relaxed order is enough, because only uniqueness matters.
void Screen::touch(int y) {
  stamps_[static_cast<size_t>(y - 1)] = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Screen::touchRows(int top, int bottom) {
  for (int y = top; y <= bottom; ++y) touch(y);
}

// Rows with equal stamps are skipped. The others go into this screen's own storage through its own
// order_, which is why order_ itself is not copied.
Screen& Screen::operator=(const Screen& other) {
  for (size_t y = 0; y < kHeight; ++y) {
    if (stamps_[y] == other.stamps_[y]) continue;
    rows_[order_[y]] = other.rows_[other.order_[y]];
    stamps_[y] = other.stamps_[y];
  }
  window_ = other.window_;
  curX_ = other.curX_;
  curY_ = other.curY_;
  attr_ = other.attr_;
  return *this;
}

// Compares the cells, not the stamps: two screens drawn separately can be equal though their
// stamps differ.
bool Screen::operator==(const Screen& other) const {
  if (window_ != other.window_ || curX_ != other.curX_ || curY_ != other.curY_ ||
      attr_ != other.attr_)
    return false;
  for (int y = 0; y < kHeight; ++y) {
    if (rows_[order_[y]] != other.rows_[other.order_[y]]) return false;
  }
  return true;
}

void Screen::setWindow(int x1, int y1, int x2, int y2) {
  // A window that is off the screen or inside out is ignored, and the old window and cursor stay.
  if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > kWidth || y2 > kHeight) return;
  window_ = Window{x1, y1, x2, y2};
  curX_ = 1;
  curY_ = 1;
}

void Screen::blankRow(int absY) {
  assert(onScreen(window_.x1, absY) && onScreen(window_.x2, absY));
  Row& row = rows_[order_[absY - 1]];
  // Columns count from 1 and include x2: a window from 30 to 50 fills indices 29 to 49.
  fillCells(row.data() + window_.x1 - 1, row.data() + window_.x2, Cell{' ', attr_});
  touch(absY);
}

void Screen::clearWindow() {
  for (int y = window_.y1; y <= window_.y2; ++y) blankRow(y);
  curX_ = 1;
  curY_ = 1;
}

void Screen::deleteLine() { scrollRows(cursorRow(), window_.y2); }

void Screen::scrollRows(int top, int bottom) {
  assert(window_.y1 <= top && top <= bottom && bottom <= window_.y2);
  // Every row in the range shows something else afterwards, even where only order_ changes, so all
  // need new stamps.
  touchRows(top, bottom);
  // Only a window of full width may move whole rows; a narrower one must leave the cells beside it
  // alone.
  if (window_.width() == kWidth) {
    // The top row's storage goes round to the bottom, to be blanked there.
    std::rotate(order_.begin() + top - 1, order_.begin() + top, order_.begin() + bottom);
  } else {
    // order_[y] belongs to row y + 1, as rows count from 1. Going downwards, each row is read
    // before it is overwritten.
    for (int y = top; y < bottom; ++y) {
      const Row& below = rows_[order_[y]];
      std::copy(below.begin() + window_.x1 - 1, below.begin() + window_.x2,
                rows_[order_[y - 1]].begin() + window_.x1 - 1);
    }
  }
  blankRow(bottom);
}

void Screen::gotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > window_.width() || y > window_.height()) return;
  curX_ = x;
  curY_ = y;
}

void Screen::setTextColour(int c) {
  attr_.fg = static_cast<uint8_t>(c & 15);
  // Any of the upper four bits sets blinking: 143 is colour 15, blinking.
  attr_.blink = (c & 0xF0) != 0;
  attr_.defaultFg = false;
}

void Screen::setBackground(int c) {
  attr_.bg = static_cast<uint8_t>(c & 7);
  attr_.defaultBg = false;
}

void Screen::lineEnd() {
  curX_ = 1;
  if (curY_ < window_.height())
    ++curY_;
  else
    scrollRows(window_.y1, window_.y2);
}

// The cursor wraps as soon as the last column is filled, so a character in the window's bottom
// right cell scrolls it at once.
void Screen::writeChar(uint8_t ch) {
  at(cursorColumn(), cursorRow()) = Cell{ch, attr_};
  touch(cursorRow());
  if (curX_ < window_.width())
    ++curX_;
  else
    lineEnd();
}

void Screen::writeText(std::string_view text) {
  // As many characters as fit on the cursor's row go in at once.
  while (!text.empty()) {
    // With a width of 21 and the cursor in column 20, room is 2: a text of 5 puts 2 characters
    // here and 3 on the next row.
    size_t room = static_cast<size_t>(window_.width() - curX_ + 1);
    size_t count = std::min(room, text.size());
    Cell* out = &cell(cursorColumn(), cursorRow());  // a write of the row
    assert(cursorColumn() + static_cast<int>(count) - 1 <= window_.x2);
    for (size_t i = 0; i < count; ++i) out[i] = Cell{static_cast<uint8_t>(text[i]), attr_};
    text.remove_prefix(count);
    // A text that just fills the row wraps too, as writeChar does.
    if (count == room) {
      lineEnd();
    } else {
      curX_ += static_cast<int>(count);
    }
  }
}

void Screen::writeNumber(long value) { writeText(std::to_string(value)); }

// From the first column it goes back to the end of the row above; at the window's top left it does
// nothing.
void Screen::backspace() {
  if (curX_ > 1) {
    --curX_;
  } else if (curY_ > 1) {
    --curY_;
    curX_ = window_.width();
  } else {
    return;
  }
  cell(cursorColumn(), cursorRow()) = Cell{' ', attr_};  // a write of the row
}

std::string Screen::rowText(int y, int x1, int x2) const {
  std::string row;
  for (int x = x1; x <= x2; ++x) row.push_back(static_cast<char>(cell(x, y).ch));
  return row;
}

std::string Screen::picture() const {
  std::string pic;
  for (int y = 1; y <= kHeight; ++y) {
    for (int x = 1; x <= kWidth; ++x) {
      uint8_t ch = cell(x, y).ch;
      pic.push_back(ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.');
    }
    pic.push_back('\n');
  }
  return pic;
}

}  // namespace pf
