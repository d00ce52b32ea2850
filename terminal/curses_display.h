// SPDX-License-Identifier: MIT
// The fallback for terminals whose description the terminfo writer cannot
// draw with (a cursor that wraps when the last column is written,
// attributes that take up a cell, colours set only by pairs): curses draws
// the field and the request for a larger window. curses is told a size of
// at most the field and one row and column more, never the window's, so
// its screens stay small however large the window says it is; the field is
// drawn at the top left.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "terminal/colour_map.h"
#include "terminal/display.h"

namespace pf {

class CursesDisplay final : public Display {
 public:
  // Starts curses on the terminal that TERM names (curses reads its
  // description itself) in the program's modes. Throws std::runtime_error
  // when curses cannot start.
  CursesDisplay(bool unicode, int cols, int rows);
  CursesDisplay(const CursesDisplay&) = delete;
  CursesDisplay& operator=(const CursesDisplay&) = delete;

  void resized(int cols, int rows) override;
  void drawField(const Screen& screen, bool everything) override;
  void drawSizeRequest(const std::vector<std::string>& lines) override;
  void leave(int row, int column, bool lineBelow) override;
  void resume() override;

 private:
  // Tells curses its size for a window of cols x rows.
  void fitTo(int cols, int rows);
  short pairFor(int fg, int bg);
  void drawCell(int x, int y, const Cell& cell);

  bool unicode_;
  bool defaultColours_ = false;
  ColourTable colours_;
  std::map<std::pair<int, int>, short> pairs_;
  short nextPair_ = 1;
  Screen shown_;  // what the terminal shows of the field
  bool shownValid_ = false;
};

}  // namespace pf
