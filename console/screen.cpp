#include "console/screen.h"

#include <string>

namespace pf {

Screen::Screen() = default;

void Screen::setWindow(int x1, int y1, int x2, int y2) {
  if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > kWidth || y2 > kHeight) return;
  window_ = Window{x1, y1, x2, y2};
  curX_ = 1;
  curY_ = 1;
}

void Screen::blankRow(int absY) {
  for (int x = window_.x1; x <= window_.x2; ++x) cell(x, absY) = Cell{' ', attr_};
}

void Screen::clearWindow() {
  for (int y = window_.y1; y <= window_.y2; ++y) blankRow(y);
  curX_ = 1;
  curY_ = 1;
}

void Screen::deleteLine() {
  for (int y = cursorRow(); y < window_.y2; ++y)
    for (int x = window_.x1; x <= window_.x2; ++x) cell(x, y) = cell(x, y + 1);
  blankRow(window_.y2);
}

void Screen::scrollUp() {
  for (int y = window_.y1; y < window_.y2; ++y)
    for (int x = window_.x1; x <= window_.x2; ++x) cell(x, y) = cell(x, y + 1);
  blankRow(window_.y2);
}

void Screen::gotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > window_.width() || y > window_.height()) return;
  curX_ = x;
  curY_ = y;
}

void Screen::setTextColour(int c) {
  attr_.fg = static_cast<uint8_t>(c & 15);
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
    scrollUp();
}

void Screen::writeChar(uint8_t ch) {
  cell(cursorColumn(), cursorRow()) = Cell{ch, attr_};
  if (curX_ < window_.width())
    ++curX_;
  else
    lineEnd();
}

void Screen::writeText(std::string_view text) {
  for (char c : text) writeChar(static_cast<uint8_t>(c));
}

void Screen::writeNumber(long value) { writeText(std::to_string(value)); }

void Screen::backspace() {
  if (curX_ > 1) {
    --curX_;
  } else if (curY_ > 1) {
    --curY_;
    curX_ = window_.width();
  } else {
    return;
  }
  cell(cursorColumn(), cursorRow()) = Cell{' ', attr_};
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
