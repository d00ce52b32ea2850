// SPDX-License-Identifier: MIT
#include "files/rewrite_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "files/replacement_target.h"
#include "files/rewrite_test_hook.h"
#include "files/runtime_error.h"

namespace pf {

namespace {

// The first pause between two attempts, and the longest: the pauses grow
// so that a lock held for a moment costs a moment, and one held long costs
// few attempts.
constexpr int kFirstPauseMs = 2;
constexpr int kLongestPauseMs = 100;
// The pause before the lock goes after a file that replaced the one it
// found.
constexpr int kReplacedPauseMs = 10;

// One pause of the wait, counted in `waited`, across every file the lock has
// tried; a wait that has reached its limit ends with error 5 at the lock.
void pauseOnce(LockWait& wait, int& waited, int ms, const std::string& shown) {
  if (waited >= kLockWaitLimitMs) throw fileError(ioerror::kAccessDenied, "lock", shown);
  ms = std::min(ms, kLockWaitLimitMs - waited);
  wait.pause(ms);
  waited += ms;
}

// Takes the lock on fd, pausing through `wait` while another program holds
// it.
void lockWithin(int fd, LockWait& wait, int& waited, const std::string& shown) {
  for (int pause = kFirstPauseMs;; pause = std::min(2 * pause, kLongestPauseMs)) {
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) return;
    if (errno != EWOULDBLOCK)
      throw fileError(errorNumberFor(errno, ioerror::kAccessDenied, {}), "lock", shown);
    pauseOnce(wait, waited, pause, shown);
  }
}

SleepingLockWait sleeping;

}  // namespace

RewriteLock::RewriteLock(std::string_view name) : RewriteLock(name, sleeping) {}

RewriteLock::RewriteLock(std::string_view name, LockWait& wait) {
  const std::string shown(name);
  int waited = 0;
  // A rewrite replaces the file by rename, so the file locked may be
  // replaced (or a link retargeted) while this waits for it: the lock holds
  // once it is on the file that is still the one a rewrite would replace.
  // Each new attempt costs a pause of the wait, so a file replaced again
  // and again cannot keep the program busy for longer than the wait.
  for (bool first = true;; first = false) {
    if (!first) pauseOnce(wait, waited, kReplacedPauseMs, shown);
    ReplacementTarget target = findReplacementTarget(shown);
    if (!target.file) throw fileError(ioerror::kFileNotFound, "open", shown);
    if (!S_ISREG(target.file->st_mode)) throw fileError(ioerror::kAccessDenied, "open", shown);
    if (rewriteTestHook) rewriteTestHook(RewriteStage::locking);
    // The file is opened in the folder found, and is not followed if it has
    // become a link meanwhile; O_NONBLOCK so that a FIFO put in its place
    // cannot hang the open.
    UniqueFd fd(::openat(target.folder.get(), target.name.c_str(),
                         O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.valid()) {
      if (errno == ENOENT || errno == ELOOP) continue;  // replaced meanwhile
      throw fileError(errorNumberFor(errno, ioerror::kAccessDenied, {}), "open", shown);
    }
    struct stat held;
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode))
      throw fileError(ioerror::kAccessDenied, "open", shown);
    if (!sameFile(held, *target.file)) continue;
    lockWithin(fd.get(), wait, waited, shown);
    ReplacementTarget now = findReplacementTarget(shown);
    if (now.file && sameFile(*now.file, held)) {
      fd_ = std::move(fd);
      file_ = held;
      if (rewriteTestHook) rewriteTestHook(RewriteStage::locked);
      return;
    }
  }
}

}  // namespace pf
