// SPDX-License-Identifier: MIT
// Which files this process holds open: a file operation of the game opens,
// uses and closes its own file, so none stays open after it.
#pragma once

#include <filesystem>
#include <system_error>

namespace pf::test {

// How many of this process's file descriptors are open on the file at path
// (0 when it does not exist).
inline int descriptorsOpenOn(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path file = fs::canonical(path, error);
  if (error) return 0;
  int open = 0;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(fd.path(), unreadable) == file) ++open;
  }
  return open;
}

}  // namespace pf::test
