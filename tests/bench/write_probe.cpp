// SPDX-License-Identifier: MIT
// Writes to its standard output in the ways that the benchmark's write
// marks must tell apart, as its one argument says:
//   whole     "abc" and "defg" to standard output, "err" to standard error
//             between them;
//   parts     6000 bytes in one call into a pipe that holds 4096 and does
//             not block, so the call takes only part of them; the pipe is
//             emptied and the rest written; then one byte more;
//   screens   two screens, one write straight after the other; after a key
//             (read unechoed), a last line and the end.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

void put(int fd, const std::string& text) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}

int parts() {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_NONBLOCK) != 0 || ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096) != 4096 ||
      ::dup2(pipeEnds[1], STDOUT_FILENO) < 0)
    return 2;
  std::string bytes(6000, 'x');
  ssize_t first = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
  if (first <= 0 || first >= static_cast<ssize_t>(bytes.size())) return 4;  // not in part
  char drain[8192];
  while (::read(pipeEnds[0], drain, sizeof drain) > 0) {
  }
  put(STDOUT_FILENO, bytes.substr(static_cast<size_t>(first)));
  put(STDOUT_FILENO, "y");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "whole") == 0) {
    put(STDOUT_FILENO, "abc");
    put(STDERR_FILENO, "err");
    put(STDOUT_FILENO, "defg");
    return 0;
  }
  if (std::strcmp(mode, "parts") == 0) return parts();
  if (std::strcmp(mode, "screens") == 0) {
    // Keys are read one at a time and not echoed: only the program writes.
    termios modes{};
    ::tcgetattr(STDIN_FILENO, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    put(STDOUT_FILENO, "\x1b[H\x1b[2JONE");
    put(STDOUT_FILENO, "\x1b[1;1HTWO");
    char key;
    if (::read(STDIN_FILENO, &key, 1) != 1) return 5;
    put(STDOUT_FILENO, "\x1b[2;1HEND");
    return 0;
  }
  return 1;
}
