// SPDX-License-Identifier: MIT
// How a program passes the time while another program holds a lock it needs.
#pragma once

namespace pf {

class LockWait {
 public:
  virtual ~LockWait() = default;
  // Waits about ms milliseconds, serving the program's surroundings
  // meanwhile (a program with a screen keeps it shown, keeps the keys typed
  // for later and handles its signals). May end the program by throwing, as
  // any of its waits may.
  virtual void pause(int ms) = 0;
};

// The wait of a program with nothing to serve: it sleeps.
class SleepingLockWait : public LockWait {
 public:
  void pause(int ms) override;
};

}  // namespace pf
