// SPDX-License-Identifier: MIT
// Answers a program's key waits in turn. Whenever the program waits or polls
// and no key is left, the frame it shows is kept and the next answer is
// typed, so a test can look at every screen that waited for a key.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/simulated_platform.h"

namespace pf::test {

class KeyScript {
 public:
  KeyScript(SimulatedPlatform& sim, std::vector<std::string> answers)
      : answers_(std::move(answers)) {
    sim.onIdle = [this](SimulatedPlatform& p) {
      if (next_ >= answers_.size()) return;
      frames_.push_back(p.lastFrame());
      times_.push_back(p.now());
      p.type(answers_[next_++]);
    };
  }
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  // frames()[i] is the screen shown when answer i was typed, at times()[i].
  const std::vector<Screen>& frames() const { return frames_; }
  const std::vector<uint64_t>& times() const { return times_; }
  size_t answersTyped() const { return next_; }

 private:
  std::vector<std::string> answers_;
  size_t next_ = 0;
  std::vector<Screen> frames_;
  std::vector<uint64_t> times_;
};

}  // namespace pf::test
