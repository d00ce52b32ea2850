// SPDX-License-Identifier: MIT
// A game on the simulated platform that keeps every presented frame with its
// virtual time, so a test can look at a notice that a later step clears.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/simulated_platform.h"
#include "game/game.h"
#include "support/sim_game.h"

namespace pf::test {

class RecordingPlatform : public SimulatedPlatform {
 public:
  using SimulatedPlatform::SimulatedPlatform;

  void present(const Screen& screen) override {
    SimulatedPlatform::present(screen);
    frames.emplace_back(now(), screen);
  }

  // The screen as the player saw it at virtual time ms: the last frame
  // presented at or before it.
  const Screen& frameAt(uint64_t ms) const {
    const Screen* shown = &blank_;
    for (const auto& [at, screen] : frames)
      if (at <= ms) shown = &screen;
    return *shown;
  }
  // The virtual time of the first frame whose row y holds text, or -1.
  int64_t firstShown(int y, const std::string& text) const {
    for (const auto& [at, screen] : frames)
      if (screen.rowText(y).find(text) != std::string::npos) return static_cast<int64_t>(at);
    return -1;
  }

  std::vector<std::pair<uint64_t, Screen>> frames;

 private:
  Screen blank_;
};

using RecordedGame = BasicSimGame<RecordingPlatform>;

// The spans of the game's rising and falling runs, started at t0.
inline std::vector<ToneSpan> riseSpans(uint64_t t0) {
  return {{t0, 300, 512},
          {t0 + 300, 300, 575},
          {t0 + 600, 300, 683},
          {t0 + 900, 300, 767},
          {t0 + 1200, 300, 861}};
}
inline std::vector<ToneSpan> fallSpans(uint64_t t0) {
  return {{t0, 300, 767},
          {t0 + 300, 300, 683},
          {t0 + 600, 300, 645},
          {t0 + 900, 300, 575},
          {t0 + 1200, 600, 512}};
}
inline constexpr uint64_t kRiseMs = 1500;
inline constexpr uint64_t kFallMs = 1800;

}  // namespace pf::test
