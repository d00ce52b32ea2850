// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pf::test {

namespace {

// Made on the first input and removed, with whatever the targets wrote in
// it, when the program exits.
const std::string& scratchFolder() {
  static const std::string folder = [] {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                          "/pentaflash-fuzz-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  // Registered once folder is complete, so at exit the handler runs before that string is
  // destroyed and can still use it.
  static const bool removedAtExit = [] {
    return std::atexit([] {
             std::error_code ignored;
             std::filesystem::remove_all(scratchFolder(), ignored);
           }) == 0;
  }();
  (void)removedAtExit;
  return folder;
}

}  // namespace

// Returns the folder, not the path of the file.
std::string writeFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
  std::string folder = scratchFolder();
  std::string path = folder + "/" + name;
  // O_TRUNC keeps the tail of a longer earlier input out of a shorter one.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  // write may take only part of the data, so the loop continues from there.
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return folder;
}

}  // namespace pf::test
