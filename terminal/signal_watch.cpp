// SPDX-License-Identifier: MIT
#include "terminal/signal_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace pf {

namespace {

int signalPipe[2] = {-1, -1};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// What the last resort sends and puts back, kept ready for the handler.
termios emergencyModes;
volatile sig_atomic_t emergencyModesValid = 0;
char emergencyBytes[256];
volatile sig_atomic_t emergencyLength = 0;
volatile sig_atomic_t endingSignal = 0;

// Runs inside a signal handler, so it may use only async-signal-safe calls and data prepared
// beforehand. It serves both as SIGALRM's handler and as the answer to a second ending signal.
extern "C" void endAtOnce(int) {
  ssize_t ignored = ::write(STDOUT_FILENO, emergencyBytes, static_cast<size_t>(emergencyLength));
  (void)ignored;
  if (emergencyModesValid) ::tcsetattr(STDIN_FILENO, TCSANOW, &emergencyModes);
  // The first ending signal decides how the process dies. If raise() returns because that signal
  // is blocked in its own handler, _exit gives the status instead: 130 for SIGINT, which is 2.
  int sig = endingSignal != 0 ? static_cast<int>(endingSignal) : SIGTERM;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  ::_exit(128 + sig);
}

extern "C" void noteSignal(int sig) {
  // The interrupted code may be about to read errno, which write() can change.
  int saved = errno;
  if (isEndingSignal(sig)) {
    // Any second ending signal counts, not just the same one: SIGINT and then SIGTERM ends here.
    if (endingSignal != 0) endAtOnce(sig);
    endingSignal = sig;
    ::alarm(1);
  }
  unsigned char byte = static_cast<unsigned char>(sig);
  // The pipe does not block, so when it is full the byte is dropped rather than the handler
  // hanging.
  ssize_t ignored = ::write(signalPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void watchSignal(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

}  // namespace

bool isEndingSignal(int sig) {
  return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), sig) !=
         std::end(kEndingSignals);
}

void watchSignals() {
  if (signalPipe[0] >= 0) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  // The pipe has to exist before the first handler is installed, since noteSignal writes to it.
  for (int sig : kWatchedSignals) watchSignal(sig, noteSignal);
  watchSignal(SIGALRM, endAtOnce);
}

int signalDescriptor() { return signalPipe[0]; }

int nextSignal() {
  // Reading an empty pipe fails at once, and 0 is free to mean none because no signal has that
  // number.
  unsigned char sig = 0;
  return ::read(signalPipe[0], &sig, 1) == 1 ? sig : 0;
}

void stopProcess() {
  // Stop for real with the default action, then take the signal back.
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  watchSignal(SIGTSTP, noteSignal);
}

void prepareEmergencyRestore(const std::string& bytes, const termios* modes) {
  // A length of 0 while the bytes change makes a handler that interrupts the copy send nothing;
  // the modes' flag is likewise cleared before the modes are replaced.
  emergencyLength = 0;
  size_t length = std::min(bytes.size(), sizeof emergencyBytes);
  std::memcpy(emergencyBytes, bytes.data(), length);
  emergencyLength = static_cast<sig_atomic_t>(length);
  emergencyModesValid = 0;
  if (modes != nullptr) {
    emergencyModes = *modes;
    emergencyModesValid = 1;
  }
}

void cancelEmergencyTimer() { ::alarm(0); }

}  // namespace pf
