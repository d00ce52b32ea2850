#include "files/rewrite_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "files/replacement_target.h"
#include "files/runtime_error.h"

namespace pf {

namespace {

// The first pause between two attempts, and the longest: the pauses grow
// so that a lock held for a moment costs a moment, and one held long costs
// few attempts.
constexpr int kFirstPauseMs = 2;
constexpr int kLongestPauseMs = 100;

// Takes the lock on fd, pausing through `wait` while another program holds
// it; `waited` counts the pauses, across every file this lock has tried.
void lockWithin(int fd, LockWait& wait, int& waited, const std::string& shown) {
  for (int pause = kFirstPauseMs;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || waited >= kLockWaitLimitMs)
      throw fileError(errorNumberFor(errno, ioerror::kAccessDenied, {}), "lock", shown);
    int ms = std::min(pause, kLockWaitLimitMs - waited);
    wait.pause(ms);
    waited += ms;
    pause = std::min(2 * pause, kLongestPauseMs);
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
  for (;;) {
    ReplacementTarget target = findReplacementTarget(shown);
    if (!target.file) throw fileError(ioerror::kFileNotFound, "open", shown);
    if (!S_ISREG(target.file->st_mode)) throw fileError(ioerror::kAccessDenied, "open", shown);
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
      fd_ = fd.release();
      return;
    }
  }
}

RewriteLock::~RewriteLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pf
