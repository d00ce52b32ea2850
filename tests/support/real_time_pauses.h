// SPDX-License-Identifier: MIT
// A simulated platform whose pauses also take real time, for a game that
// waits on another process or thread (a file that another game holds
// locked): its clock then runs no faster than the other's.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "console/simulated_platform.h"
#include "support/sim_game.h"

namespace pf::test {

template <typename Base = SimulatedPlatform>
class RealTimePauses : public Base {
 public:
  using Base::Base;

  void sleepUntil(uint64_t deadlineMs) override {
    if (deadlineMs > Base::now())
      std::this_thread::sleep_for(std::chrono::milliseconds(deadlineMs - Base::now()));
    Base::sleepUntil(deadlineMs);
  }
};

using RealTimeGame = BasicSimGame<RealTimePauses<>>;

}  // namespace pf::test
