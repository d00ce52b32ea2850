// SPDX-License-Identifier: MIT
#include "terminal/deadline_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace pf {

uint64_t steadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

DeadlineTimer::~DeadlineTimer() {
  if (fd_ >= 0) ::close(fd_);
}

bool DeadlineTimer::arm(uint64_t deadlineMs) {
  // The steady clock is the monotonic clock.
  if (fd_ < 0) fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd_ < 0) return false;
  if (armed_ && armedMs_ == deadlineMs) return true;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(deadlineMs / 1000);
  when.it_value.tv_nsec = static_cast<long>(deadlineMs % 1000 * 1000000);
  // A zero time would disarm the timer rather than fire it.
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  armed_ = ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
  armedMs_ = deadlineMs;
  return armed_;
}

}  // namespace pf
