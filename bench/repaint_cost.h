// SPDX-License-Identifier: MIT
// The least a renderer must send to bring a terminal from one picture to
// the next, counted in bytes of xterm-style control sequences, so the bytes a
// program really sends can be set against it.
#pragma once

#include <cstddef>
#include <vector>

#include "pty_terminal.h"

namespace pf::bench {

// A terminal's picture: every cell and the cursor (1-based).
struct Picture {
  int rows = 0, cols = 0;
  std::vector<e2e::TermCell> cells;  // row by row
  int cursorRow = 1, cursorColumn = 1;

  const e2e::TermCell& at(int x, int y) const { return cells[(y - 1) * cols + (x - 1)]; }
};

Picture pictureOf(const e2e::PtyTerminal& t);

// True when a player could tell the two cells apart: another character,
// background or reverse video, or (for a cell that shows ink) another
// foreground, bold or blink.
bool looksDifferent(const e2e::TermCell& a, const e2e::TermCell& b);

// Bytes that bring `before` to `after`, writing only the cells that look
// different: for each run of them, one cursor move (absolute, or a forward
// move on the same row, whichever is shorter; none when the cursor already
// stands there), a select-graphic-rendition sequence wherever the colours or
// attributes must change (the pen's state unknown at the start), the
// characters in UTF-8, and a last cursor move to where the program leaves
// it. Erasing and scrolling sequences are not used, so a program that uses
// them can send less than this.
size_t changedCellBytes(const Picture& before, const Picture& after);
// The same for writing every cell of `after` from the top-left corner.
size_t fullRepaintBytes(const Picture& after);
// How many cells look different.
int changedCells(const Picture& before, const Picture& after);

}  // namespace pf::bench
