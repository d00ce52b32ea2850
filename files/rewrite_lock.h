// SPDX-License-Identifier: MIT
// The lock that keeps two programs' read-modify-writes of one file apart.
#pragma once

#include <string_view>

#include "files/lock_wait.h"

namespace pf {

// Holds an exclusive lock on the file that a rewrite of `name` replaces (the
// file itself, where the rename happens, wherever the name's links lead)
// for its lifetime: taken before the file is read, released after the
// rewrite has put the new content in its place. Two programs that share the
// file, from one folder or from two through links, and in a folder that
// cannot be listed, wait for each other. The lock goes with the process
// when it dies. The file must exist (it is read first); one that cannot be
// locked ends the program with a run-time error, so no rewrite goes on
// unguarded: the errors of a read for a file that is missing or cannot be
// read, and error 5 for a link a rewrite may not follow. The file locked is
// the one found and opened in its folder, as a rewrite finds it, so a
// folder swapped on the way cannot move the lock elsewhere.
//
// The wait for a lock that another program holds goes through `wait`, in
// short pauses between attempts, and is bounded: after kLockWaitLimitMs of
// pauses the program ends with error 5 at the lock, before anything is
// read or written. Anyone who can read the file can take a lock on it, so a
// program that never lets go delays a rewrite by that long and no more.
inline constexpr int kLockWaitLimitMs = 30000;

class RewriteLock {
 public:
  RewriteLock(std::string_view name, LockWait& wait);
  // Waits by sleeping, for a program with nothing to serve meanwhile.
  explicit RewriteLock(std::string_view name);
  ~RewriteLock();
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace pf
