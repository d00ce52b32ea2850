// SPDX-License-Identifier: MIT
// The centre box (30,8)-(50,17) as rows of text, for the word-claim and
// dictionary tests.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"

namespace pf::test {

using Rows = std::vector<std::string>;

// The ten rows of the centre box, trailing blanks cut.
inline Rows boxRows(const Screen& screen) {
  Rows rows;
  for (int y = 8; y <= 17; ++y) {
    std::string row = screen.rowText(y, 30, 50);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// Expected box rows: the given ones, then empty rows up to ten.
inline Rows box(Rows rows) {
  rows.resize(10);
  return rows;
}

}  // namespace pf::test
