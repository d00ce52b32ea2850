// SPDX-License-Identifier: MIT
// Running an operation in a child process, so that it can be killed, limited
// or raced against another without harm to the test process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pf::test {

// How a child ended: its exit status, or the signal that killed it.
struct ChildEnd {
  int status = -1;
  int signal = 0;
  std::string report;  // the run-time error report, when there was one
};

// Runs body in a child process. The child exits with 0 when body returns,
// with the error number when it throws a RuntimeError (whose report comes
// back in ChildEnd::report), and with 99 on any other exception.
ChildEnd runInChild(const std::function<void()>& body);

// Runs each body in a child process of its own, all at the same time, and
// waits for them. True when every one returned normally.
bool runAllAtOnce(const std::vector<std::function<void()>>& bodies);

// Runs body in a traced child and kills it with SIGKILL at its stop-th stop
// at a system call's entry or exit (counting from 1), counting only the
// stops after body has started. With a stop beyond the last, the child runs
// to its end. Returns how the child ended and, in stopsSeen, how many stops
// it made.
ChildEnd runAndKillAtStop(const std::function<void()>& body, int stop, int* stopsSeen = nullptr);

// Ignores SIGXFSZ, as the programs do from their start, so that a write
// beyond the file-size limit fails instead of killing the process.
void ignoreFileSizeSignal();

// True when the process can trace its children (a sandbox may forbid it).
bool canTraceChildren();

}  // namespace pf::test
