#include "files/rewrite_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "files/file_names.h"
#include "files/runtime_error.h"

namespace pf {

RewriteLock::RewriteLock(std::string_view name) {
  const std::string shown(name);
  // A rewrite replaces the file by rename, so the file locked may be
  // replaced (or a link retargeted) while this waits for it: the lock holds
  // once it is on the file that is still the one a rewrite would replace.
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the open.
  for (;;) {
    std::optional<std::string> target = replacementTarget(resolveName(shown));
    if (!target) throw fileError(ioerror::kAccessDenied, "open", shown);
    const std::string& path = *target;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) throw fileError(errorNumberFor(errno, ioerror::kFileNotFound, path), "open", shown);
    struct stat held;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      throw fileError(ioerror::kAccessDenied, "open", shown);
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      int err = errno;
      ::close(fd);
      throw fileError(errorNumberFor(err, ioerror::kAccessDenied, path), "lock", shown);
    }
    struct stat now;
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino && replacementTarget(resolveName(shown)) == target) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

RewriteLock::~RewriteLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pf
