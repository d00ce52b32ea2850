// SPDX-License-Identifier: MIT
// Loaded into a program that a benchmark runs (LD_PRELOAD), so that what
// its terminal receives can be cut into the program's own writes: after
// each write to standard output has gone out whole, the number of bytes
// written there so far is appended, a line each, to the file that
// PF_BENCH_WRITE_MARKS names. A write the terminal took only in part is
// finished by the next ones, and marked once it is whole. The program's
// bytes are written exactly as it asked.
//
// No C++ library: the program may carry its own, linked in.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int marks = -1;
unsigned long long total = 0;

// Opened before the program runs, so that a write from a signal handler
// needs nothing but system calls.
__attribute__((constructor)) void openMarks() {
  const char* path = std::getenv("PF_BENCH_WRITE_MARKS");
  if (path != nullptr) marks = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void mark() {
  char line[24];
  char* end = line + sizeof line;
  char* p = end;
  *--p = '\n';
  unsigned long long n = total;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  ::syscall(SYS_write, marks, p, static_cast<size_t>(end - p));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t n) {
  ssize_t done = ::syscall(SYS_write, fd, bytes, n);
  if (fd == STDOUT_FILENO && marks >= 0 && done >= 0) {
    int saved = errno;
    total += static_cast<unsigned long long>(done);
    if (static_cast<size_t>(done) == n) mark();
    errno = saved;
  }
  return done;
}
