// SPDX-License-Identifier: MIT
// The signals a terminal program answers, and the last resort that gives
// the terminal back when the program cannot. The handlers only write the
// signal's number into a pipe; the program's waits read it and act on the
// main thread. A program asked to end that comes to no wait within a second
// (or is asked twice) is ended by the handler itself, after it has sent the
// bytes prepared for that and put the line discipline's modes back.
#pragma once

#include <termios.h>

#include <string>

namespace pf {

// Takes SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and SIGWINCH;
// once per process. Throws std::runtime_error when the pipe cannot be made.
void watchSignals();
// The descriptor that is readable while signals wait to be acted on.
int signalDescriptor();
// The next signal that came, or 0 when none waits.
int nextSignal();
// Whether the signal asks the program to end.
bool isEndingSignal(int sig);
// Stops the process as the terminal's stop key would, until it is
// continued; then the stop key comes here again.
void stopProcess();

// The last resort's bytes (cut to what the handler keeps) and the modes it
// puts back (none when null).
void prepareEmergencyRestore(const std::string& bytes, const termios* modes);
// The program is ending by itself: the last resort's second no longer runs.
void cancelEmergencyTimer();

}  // namespace pf
