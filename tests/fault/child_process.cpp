// SPDX-License-Identifier: MIT
#include "fault/child_process.h"

#include <signal.h>
#include <stdint.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/runtime_error.h"

namespace pf::test {

namespace {

// Ends in _exit, so a forked child cannot return into the test code and does not run the exit
// handlers or flush the stream buffers it inherited.
[[noreturn]] void runBodyAndExit(const std::function<void()>& body, int reportFd = -1) {
  int status = 0;
  try {
    body();
  } catch (const RuntimeError& error) {
    status = error.code;
    std::string report = error.report();
    // A report that cannot be written replaces the error number with 98, so that its loss shows in
    // the status.
    if (reportFd >= 0 && ::write(reportFd, report.data(), report.size()) < 0) status = 98;
  } catch (...) {
    status = 99;
  }
  ::_exit(status);
}

ChildEnd endOf(int wstatus) {
  if (WIFEXITED(wstatus)) return ChildEnd{WEXITSTATUS(wstatus), 0, {}};
  if (WIFSIGNALED(wstatus)) return ChildEnd{-1, WTERMSIG(wstatus), {}};
  return ChildEnd{};
}

}  // namespace

ChildEnd runInChild(const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return ChildEnd{};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    runBodyAndExit(body, fds[1]);
  }
  ::close(fds[1]);
  // The parent must have closed its own write end by now, or read would not see the end of the
  // pipe. Reading comes before waiting because a child blocked on a full pipe would not exit.
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  ChildEnd end = endOf(wstatus);
  end.report = report;
  return end;
}

bool runAllAtOnce(const std::vector<std::function<void()>>& bodies) {
  // All the children are forked before the first wait, which lets them overlap.
  std::vector<pid_t> children;
  for (const auto& body : bodies) {
    pid_t child = ::fork();
    if (child == 0) runBodyAndExit(body);
    children.push_back(child);
  }
  bool allSucceeded = true;
  for (pid_t child : children) {
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    allSucceeded &= WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
  }
  return allSucceeded;
}

ChildEnd runAndKillAtStop(const std::function<void()>& body, int stop, int* stopsSeen) {
  pid_t child = ::fork();
  // The child stops itself before body, giving the parent time to set the trace options.
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    runBodyAndExit(body);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);  // the child's own SIGSTOP
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int stops = 0;
  int pendingSignal = 0;
  // Each turn lets the child run to its next stop. A system call that returns makes two: one
  // before it takes effect and one after.
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(intptr_t{pendingSignal}));
    pendingSignal = 0;
    if (::waitpid(child, &wstatus, 0) < 0) break;
    if (!WIFSTOPPED(wstatus)) break;
    // PTRACE_O_TRACESYSGOOD adds 0x80 to system call stops, which tells them from a real SIGTRAP.
    if (WSTOPSIG(wstatus) == (SIGTRAP | 0x80)) {
      // With stop 0 this does not match, so the child runs to its end and the stops are just
      // counted.
      if (++stops == stop) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &wstatus, 0);
        break;
      }
    } else {
      // Any other signal is handed on at the next resume; otherwise tracing would swallow it and
      // change how body ends.
      pendingSignal = WSTOPSIG(wstatus);
    }
  }
  if (stopsSeen != nullptr) *stopsSeen = stops;
  return endOf(wstatus);
}

// The setting survives fork, so children started afterwards ignore the signal too.
void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

bool canTraceChildren() {
  pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  // A child refused tracing has exited with 1 instead of stopping, and this wait has already
  // collected it.
  if (!WIFSTOPPED(wstatus)) return false;
  ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
  ::waitpid(child, &wstatus, 0);
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

}  // namespace pf::test
