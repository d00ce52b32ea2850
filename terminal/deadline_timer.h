// SPDX-License-Identifier: MIT
// A timer that fires once at an absolute time of the steady clock, for a
// wait to poll beside its input. A poll's own timeout may run late by a
// fraction of its length (the kernel's timer slack grows with it); this
// timer has none, so a long pause wakes the program once, on time.
#pragma once

#include <cstdint>

namespace pf {

// The steady clock in milliseconds: the clock the deadlines are set on.
uint64_t steadyMs();

class DeadlineTimer {
 public:
  DeadlineTimer() = default;
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  // Sets the timer to fire at deadlineMs (milliseconds of the steady
  // clock); false when the system cannot, and the caller must poll. Setting
  // it again quiets a timer that has fired; one already set for that time
  // and not yet fired is left as it is.
  bool arm(uint64_t deadlineMs);
  // The descriptor to poll: readable once the timer has fired, until it is
  // set again.
  int fd() const { return fd_; }
  // The caller saw the descriptor readable.
  void fired() { armed_ = false; }

 private:
  int fd_ = -1;
  bool armed_ = false;
  uint64_t armedMs_ = 0;
};

}  // namespace pf
