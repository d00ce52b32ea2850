// SPDX-License-Identifier: MIT
#include "terminal/run_program.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "console/program_end.h"
#include "files/runtime_error.h"
#include "files/visible_text.h"
#include "sound/tone_player.h"
#include "terminal/terminal_platform.h"

namespace pf {

int runProgram(const std::function<void(Console&)>& body, const ProgramSettings& settings) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs(
        "This program needs a terminal: start it in a terminal window, with its input and "
        "output not redirected.\n",
        stderr);
    return 1;
  }
  int status = 0;
  int signal = 0;
  std::string report;     // for standard output, after the terminal is restored
  std::string complaint;  // for standard error
  TerminalPlatform platform;
  platform.setSound(settings.sound);
  platform.setBell(settings.bell);
  // An end the program chose (a return, endProgram, a failed file
  // operation) leaves the cursor where the program's own cursor is, and the
  // report is written there; any other end leaves it below the field.
  auto cursor = TerminalPlatform::CursorAtEnd::belowField;
  try {
    platform.start();
    Console console(platform);
    console.run([&] { body(console); });
    cursor = TerminalPlatform::CursorAtEnd::program;
  } catch (const ProgramEnd& end) {
    status = end.code;
    cursor = TerminalPlatform::CursorAtEnd::program;
  } catch (const RuntimeError& error) {
    status = error.code;
    report = error.report();
    cursor = TerminalPlatform::CursorAtEnd::program;
  } catch (const SignalEnd& end) {
    signal = end.signal;
  } catch (const TerminalGone&) {
    status = 1;
  } catch (const std::exception& error) {
    status = 1;
    complaint = error.what();
  } catch (...) {
    status = 1;
    complaint = "an unexpected error";
  }
  platform.restore(cursor);

  if (signal != 0) {
    // End the way the signal would have ended us, so the shell sees it.
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    status = 128 + signal;
  } else {
    // Both may hold text from outside (a file's name, the terminal's type):
    // their control bytes are shown, never sent.
    if (!report.empty()) {
      std::fputs(visibleText(report).c_str(), stdout);
      std::fputs("\n", stdout);
      std::fflush(stdout);
    }
    if (!complaint.empty()) std::fprintf(stderr, "%s\n", visibleText(complaint).c_str());
  }
  if (TonePlayer::leftAThread()) {
    // The player's thread is still in its output (ALSA's library, or a wait
    // on a sound server that does not answer) and still uses the player:
    // end here, before anything is destroyed, and without the exit
    // handlers, which might wait on a lock that thread holds.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
  }
  return status;
}

}  // namespace pf
