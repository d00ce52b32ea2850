// SPDX-License-Identifier: MIT
// The lock that keeps two programs' read-modify-writes of one file apart.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "files/lock_wait.h"
#include "files/unique_fd.h"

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
// folder swapped on the way cannot move the lock elsewhere. The rewrite
// reads the old content through the lock (TextFile::openRead(lock)) and
// replaces only the file locked (TextFile::openWrite(lock)), so a name
// swapped once the lock is held changes neither what is read nor what is
// replaced.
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
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;

  // The file locked: open for reading, and as it was when locked.
  int fd() const { return fd_.get(); }
  const struct stat& file() const { return file_; }

 private:
  UniqueFd fd_;
  struct stat file_ {};
};

}  // namespace pf
