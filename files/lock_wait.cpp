// SPDX-License-Identifier: MIT
#include "files/lock_wait.h"

#include <chrono>
#include <thread>

namespace pf {

// Blocks the calling thread for at least ms milliseconds.
void SleepingLockWait::pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace pf
