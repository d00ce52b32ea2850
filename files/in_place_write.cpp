// SPDX-License-Identifier: MIT
#include "files/in_place_write.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/write_all.h"

namespace pf {

// Makes sure of the room for a longer content first, then overwrites, cuts and flushes through the
// caller's descriptor, which stays open.
int writeInPlace(int fd, std::string_view content) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  const off_t length = static_cast<off_t>(content.size());
  if (length > st.st_size) {
    rlimit limit;
    // Checked beforehand because a write past this limit raises SIGXFSZ, which ends the process by
    // default.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur)
      return EFBIG;
    // Reserved beyond the end without moving it: the file reads as before.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, length - st.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
      return errno;
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (int err = writeAll(fd, content); err != 0) return err;
  // Until the cut, a shorter content is still followed by the old tail.
  if (::ftruncate(fd, length) != 0 || ::fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace pf
