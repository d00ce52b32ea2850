// SPDX-License-Identifier: MIT
// The floor for the CPU of an animation that watches the keyboard: a bare
// loop that waits for a key until each of a recorded list of times (one
// poll of the terminal, timed to the nanosecond) and then writes as many
// bytes as the program sent then, in one write, with the terminal's modes
// as the game sets them. What it costs is what the kernel charges for the
// wakeups, the watching and the writes alone.
//
// Usage: frame_replay FILE, where each line of FILE is "MS BYTES": the time
// after the start and the bytes to write. At the end it prints a line
// "REPLAYED CPU_NS WALL_NS WAKEUPS": its CPU time, the time from the start
// to the end of the last write, and its context switches over the replay.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

int64_t nowNs(clockid_t clock) {
  timespec t;
  ::clock_gettime(clock, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Voluntary and involuntary context switches of the process so far.
long contextSwitches() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long total = 0;
  while (std::getline(status, line))
    if (line.find("ctxt_switches:") != std::string::npos)
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_replay FILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::pair<double, long>> frames;
  double ms;
  long bytes;
  while (in >> ms >> bytes) frames.emplace_back(ms, bytes);
  termios modes;
  if (::tcgetattr(STDOUT_FILENO, &modes) == 0) {
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
  }
  std::string text = "REPLAYING\r\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) return 1;
  const long switchesBefore = contextSwitches();
  const int64_t cpuBefore = nowNs(CLOCK_PROCESS_CPUTIME_ID);
  const int64_t startNs = nowNs(CLOCK_MONOTONIC);
  std::string letters;
  for (const auto& [at, count] : frames) {
    int64_t due = startNs + static_cast<int64_t>(at * 1e6);
    for (int64_t left; (left = due - nowNs(CLOCK_MONOTONIC)) > 0;) {
      timespec wait{static_cast<time_t>(left / 1000000000LL),
                    static_cast<long>(left % 1000000000LL)};
      pollfd keys{STDIN_FILENO, POLLIN, 0};
      if (::ppoll(&keys, 1, &wait, nullptr) > 0) {
        char ignored[64];
        if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0) return 1;
      }
    }
    // Letters that wrap and scroll, as the game's text does, and no control
    // byte the terminal would act on.
    letters.assign(static_cast<size_t>(count), 'x');
    if (::write(STDOUT_FILENO, letters.data(), letters.size()) < 0) return 1;
  }
  const int64_t wallNs = nowNs(CLOCK_MONOTONIC) - startNs;
  const int64_t cpuNs = nowNs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
  std::printf("\r\nREPLAYED %" PRId64 " %" PRId64 " %ld\r\n", cpuNs, wallNs,
              contextSwitches() - switchesBefore);
  return 0;
}
