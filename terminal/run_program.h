// SPDX-License-Identifier: MIT
// Runs a program's body on the real terminal: sets the terminal up, runs the
// body on a Console, and on every way out (endProgram, a run-time error, a
// signal) restores the terminal before anything is printed. Returns the exit
// status. The process is prepared first (prepareProcess of launch/, which
// startProgram runs): the locale decides how the terminal draws characters.
#pragma once

#include <functional>

#include "console/console.h"

namespace pf {

struct ProgramSettings {
  bool sound = true;  // false: no output is looked for, neither the sound server nor ALSA
  bool bell = false;  // each tone sequence also rings the terminal's bell
};

int runProgram(const std::function<void(Console&)>& body, const ProgramSettings& settings = {});

}  // namespace pf
