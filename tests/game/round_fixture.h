// SPDX-License-Identifier: MIT
// Shared by the round tests: a game on the simulated platform with two named
// teams, and where the board's cells stand on the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/sim_game.h"

namespace pf::test {

// Screen position of board cell i (1-based): the cells and their gaps run
// along the 21 columns of the centre box (30,8)-(50,17).
struct CellPos {
  int x, y;
};
inline CellPos boardCellPos(int i) { return {30 + (2 * i - 2) % 21, 8 + (2 * i - 2) / 21}; }

inline const PacingProfile& profileNamed(bool standard) {
  return standard ? PacingProfile::standard : PacingProfile::quick;
}
// Names the cases of a test run under both pacings (true: standard).
inline std::string profileName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "standard" : "quick";
}

// A game whose teams are named, on the given pacing.
struct RoundGame : SimGame {
  explicit RoundGame(const PacingProfile& pacing = PacingProfile::standard) : SimGame(pacing) {
    game.state.teams[1].name = "ALPHA";
    game.state.teams[2].name = "BRAVO";
  }
  GameState& state() { return game.state; }
};

// The attribute of a cell as "fg/bg", for readable failures.
inline std::string colours(const Cell& c) {
  return std::to_string(c.attr.fg) + "/" + std::to_string(c.attr.bg);
}
inline std::string colours(int fg, int bg) { return std::to_string(fg) + "/" + std::to_string(bg); }

// Expects every cell of the rectangle to have that background.
inline void expectBackground(const SimGame& sg, int x1, int y1, int x2, int y2, int bg) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      ASSERT_EQ(sg.cell(x, y).attr.bg, bg) << "at (" << x << "," << y << ")\n" << sg.picture();
}

}  // namespace pf::test
