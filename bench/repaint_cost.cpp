// SPDX-License-Identifier: MIT
#include "repaint_cost.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace pf::bench {

namespace {

using e2e::TermCell;

// Prices the output that would turn one picture into another, without producing it. Both byte
// counts run writeCells, which walks the grid in reading order with a simulated cursor and Pen and
// adds up cursor moves, attribute changes and characters. They differ in the cells chosen and in
// whether the starting cursor is known. looksDifferent picks the cells for changedCellBytes and
// changedCells alike, so bytes and cell count describe the same set.
size_t digits(int n) { return std::to_string(n).size(); }

size_t utf8Length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

bool showsInk(const TermCell& c) { return c.ch != U' ' && c.ch != 0; }

// ESC [ row ; col H
size_t cursorToBytes(int row, int col) { return 4 + digits(row) + digits(col); }
// ESC [ n C (ESC [ C for one)
size_t cursorForwardBytes(int n) { return n == 1 ? 3 : 3 + digits(n); }

// A negative colour is the default, 8 to 15 are the bright set and higher ones use the indexed
// form: as foreground, 12 gives "94" and 200 gives "38;5;200".
std::string colourParam(int colour, bool fg) {
  char text[16];
  if (colour < 0) {
    std::snprintf(text, sizeof text, "%s", fg ? "39" : "49");
  } else if (colour < 8) {
    std::snprintf(text, sizeof text, "%s%d", fg ? "3" : "4", colour);
  } else if (colour < 16) {
    std::snprintf(text, sizeof text, "%s%d", fg ? "9" : "10", colour - 8);
  } else {
    std::snprintf(text, sizeof text, "%s%d", fg ? "38;5;" : "48;5;", colour);
  }
  return text;
}

// ESC [ p1 ; p2 ... m
size_t sgrBytes(const std::vector<std::string>& params) {
  if (params.empty()) return 0;
  // ESC, [ and m, plus a semicolon between parameters: "0", "1", "31" cost 3 + 2 + 4 = 9 bytes.
  size_t n = 3 + params.size() - 1;
  for (const std::string& p : params) n += p.size();
  return n;
}

// The pen of the terminal as the renderer last set it.
struct Pen {
  bool known = false;
  TermCell attrs;

  // Bytes to make the pen right for cell c; a blank without reverse video
  // needs only its background.
  size_t setFor(const TermCell& c) {
    bool needInk = showsInk(c) || c.reverse;
    TermCell want = c;
    // A blank shows none of these three, so it takes over the pen's values and costs nothing for
    // them.
    if (!needInk && known) {
      want.fg = attrs.fg;
      want.bold = attrs.bold;
      want.blink = attrs.blink;
    }
    // From scratch: reset, then everything that is not the default.
    std::vector<std::string> fresh = {"0"};
    if (want.bold) fresh.push_back("1");
    if (want.blink) fresh.push_back("5");
    if (want.reverse) fresh.push_back("7");
    if (want.fg >= 0) fresh.push_back(colourParam(want.fg, true));
    if (want.bg >= 0) fresh.push_back(colourParam(want.bg, false));
    size_t cost = sgrBytes(fresh);
    if (known) {
      std::vector<std::string> delta;
      if (want.bold != attrs.bold) delta.push_back(want.bold ? "1" : "22");
      if (want.blink != attrs.blink) delta.push_back(want.blink ? "5" : "25");
      if (want.reverse != attrs.reverse) delta.push_back(want.reverse ? "7" : "27");
      if (want.fg != attrs.fg) delta.push_back(colourParam(want.fg, true));
      if (want.bg != attrs.bg) delta.push_back(colourParam(want.bg, false));
      // The cheaper way wins. Bold red to bold green is 5 bytes as a change and 9 from scratch;
      // dropping bold, blink and both colours is 14 against 4 for a bare reset. No change at all
      // costs 0.
      cost = std::min(cost, sgrBytes(delta));
    }
    known = true;
    // Keeps want, not c: after a blank the terminal still has the old foreground, and the next
    // cell must be priced against that.
    attrs = want;
    return cost;
  }
};

// Writes the chosen cells of `after` in reading order.
template <typename Choose>
size_t writeCells(const Picture& after, int fromRow, int fromCol, Choose choose) {
  size_t bytes = 0;
  int row = fromRow, col = fromCol;  // where the terminal's cursor stands
  bool cursorKnown = fromRow > 0;
  Pen pen;
  for (int y = 1; y <= after.rows; ++y) {
    for (int x = 1; x <= after.cols; ++x) {
      if (!choose(x, y)) continue;
      if (!cursorKnown || row != y || col != x) {
        size_t move = cursorToBytes(y, x);
        // From column 10 to 14 on row 5, moving forward takes 4 bytes and the absolute move 7.
        if (cursorKnown && row == y && col < x) move = std::min(move, cursorForwardBytes(x - col));
        bytes += move;
      }
      const TermCell& c = after.at(x, y);
      bytes += pen.setFor(c) + utf8Length(c.ch == 0 ? U' ' : c.ch);
      cursorKnown = true;
      row = y;
      col = x + 1;
      // Writing the last column leaves the cursor to wrap onto the next row.
      if (col > after.cols && y < after.rows) {
        // In the bottom-right corner there is no next row, so col stays one past the edge.
        row = y + 1;
        col = 1;
      }
    }
  }
  if (!cursorKnown || row != after.cursorRow || col != after.cursorColumn)
    bytes += cursorToBytes(after.cursorRow, after.cursorColumn);
  return bytes;
}

}  // namespace

Picture pictureOf(const e2e::PtyTerminal& t) {
  Picture p;
  p.rows = t.rows();
  p.cols = t.cols();
  p.cells.reserve(static_cast<size_t>(p.rows * p.cols));
  for (int y = 1; y <= p.rows; ++y)
    for (int x = 1; x <= p.cols; ++x) p.cells.push_back(t.cell(x, y));
  p.cursorRow = t.cursorRow();
  p.cursorColumn = t.cursorColumn();
  return p;
}

bool looksDifferent(const TermCell& a, const TermCell& b) {
  if (a.ch != b.ch || a.bg != b.bg || a.reverse != b.reverse) return true;
  // Characters and reverse video are equal by now, so looking at one cell's ink settles it for
  // both.
  bool ink = showsInk(a) || a.reverse;
  return ink && (a.fg != b.fg || a.bold != b.bold || a.blink != b.blink);
}

size_t changedCellBytes(const Picture& before, const Picture& after) {
  return writeCells(after, before.cursorRow, before.cursorColumn,
                    [&](int x, int y) { return looksDifferent(before.at(x, y), after.at(x, y)); });
}

size_t fullRepaintBytes(const Picture& after) {
  // Row 0 marks the cursor as unknown, so the first cell pays for an absolute move.
  return writeCells(after, 0, 0, [](int, int) { return true; });
}

int changedCells(const Picture& before, const Picture& after) {
  int n = 0;
  for (int y = 1; y <= after.rows; ++y)
    for (int x = 1; x <= after.cols; ++x)
      if (looksDifferent(before.at(x, y), after.at(x, y))) ++n;
  return n;
}

}  // namespace pf::bench
