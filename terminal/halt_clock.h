// SPDX-License-Identifier: MIT
// The time a program spends halted (stopped by the stop key, or waiting for
// a window large enough to show it), which its pauses must not count as
// oversleep. Halts may overlap; their spans count once.
#pragma once

#include <cstdint>

namespace pf {

class HaltClock {
 public:
  void begin(uint64_t nowMs) {
    if (halts_++ == 0) since_ = nowMs;
  }
  void end(uint64_t nowMs) {
    if (halts_ > 0 && --halts_ == 0) endedMs_ += nowMs - since_;
  }
  // All the time halted so far, the halt under way included.
  uint64_t haltedMs(uint64_t nowMs) const { return endedMs_ + (halts_ > 0 ? nowMs - since_ : 0); }

 private:
  int halts_ = 0;  // halts under way
  uint64_t since_ = 0;
  uint64_t endedMs_ = 0;  // halts that have ended
};

}  // namespace pf
