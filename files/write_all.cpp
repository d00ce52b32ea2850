// SPDX-License-Identifier: MIT
#include "files/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace pf {

// Repeats write from the first byte not yet accepted, which done tracks.
int writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Retrying here would leave done unchanged and could loop forever.
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace pf
