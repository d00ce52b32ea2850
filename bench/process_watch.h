// SPDX-License-Identifier: MIT
// Watching a program that runs in a pseudo-terminal from outside: its CPU
// time and wakeups, read from /proc, and its output cut into frames (the
// bursts that reach the terminal between its waits), each with the picture
// the terminal shows after it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "repaint_cost.h"

namespace pf::bench {

// Milliseconds on the steady clock since the first call.
double clockMs();

// The process, among this one's descendants, that runs the given program
// file; -1 when none does (yet).
pid_t findDescendant(const std::string& programPath, int timeoutMs = 5000);

// CPU time of every thread of the process, in nanoseconds; -1 when it has
// gone.
int64_t cpuNs(pid_t pid);

// The CPU time and the wakeups (voluntary context switches: each a wait the
// thread woke from) of every thread of a process over a stretch, from
// /proc/<pid>/task. A thread that starts meanwhile counts from nothing; one
// that ends keeps what it had when last sampled, so sample often.
class ThreadLedger {
 public:
  explicit ThreadLedger(pid_t pid);  // the stretch begins
  void sample();
  struct Totals {
    int64_t mainCpuNs = 0, otherCpuNs = 0;  // the main thread; all the others
    int64_t mainWakeups = 0, otherWakeups = 0;
    int threads = 0;  // threads seen, the main one included
    double spanMs = 0;
  };
  Totals totals() const;
  pid_t pid() const { return pid_; }

 private:
  struct Usage {
    int64_t cpuNs = 0, wakeups = 0;
  };
  std::vector<std::pair<pid_t, Usage>> read() const;
  pid_t pid_;
  double startMs_, lastMs_;
  std::vector<std::pair<pid_t, Usage>> base_, last_;
};

struct Frame {
  double firstMs = 0;        // the first byte's arrival
  double lastMs = 0;         // the last byte's arrival
  int64_t bytes = 0;         // as the terminal received them
  int64_t offset = 0;        // where they start among all the terminal received
  int64_t cpuAtFirstNs = 0;  // the program's CPU time when the frame began
  int64_t cpuAfterNs = 0;    // ... and once it had ended
  Picture before, after;
};

class Watch {
 public:
  Watch(e2e::PtyTerminal& terminal, pid_t pid) : t_(terminal), pid_(pid) {}

  // Reads output until cond holds (checked after every read) or timeoutMs
  // passes; cond's last result.
  bool spinUntil(const std::function<bool()>& cond, int timeoutMs);
  // Records the frames written during the next durationMs, or until stop
  // (checked after each frame) holds.
  std::vector<Frame> record(double durationMs,
                            const std::function<bool(const std::vector<Frame>&)>& stop = {});
  // CPU seconds per wall second over the next durationMs, reading output
  // meanwhile.
  double cpuShare(double durationMs);
  // Each thread's CPU time and wakeups over the next durationMs, reading
  // output meanwhile.
  ThreadLedger::Totals threadsOver(double durationMs);

  e2e::PtyTerminal& terminal() { return t_; }
  pid_t pid() const { return pid_; }
  // While set, the ledger is sampled every few milliseconds as output is read.
  void follow(ThreadLedger* ledger) { ledger_ = ledger; }

  // A frame has ended when the program has written nothing for this long.
  static constexpr double kQuietMs = 2.0;

 private:
  void sampleLedger();

  e2e::PtyTerminal& t_;
  pid_t pid_;
  ThreadLedger* ledger_ = nullptr;
  double sampledMs_ = 0;
};

// The bytes of a series of frames and what they would need at least.
struct FrameBytes {
  int64_t sent = 0;
  int64_t changedCellBytes = 0;
  int64_t fullRepaintBytes = 0;
  int changedCells = 0;
};
FrameBytes bytesOf(const std::vector<Frame>& frames);

}  // namespace pf::bench
