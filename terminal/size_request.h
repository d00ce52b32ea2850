// SPDX-License-Identifier: MIT
// The request shown in a window too small for the field: what it says, laid
// out for the window.
#pragma once

#include <string>
#include <vector>

namespace pf {

// The request's lines for a window of cols x rows that needs needCols x
// needRows: its words wrapped at the window's width (a word longer than
// that cut), at most as many lines as the window has rows.
std::vector<std::string> sizeRequestLines(int cols, int rows, int needCols, int needRows);

}  // namespace pf
