// What a program does before it takes the terminal: it reads its command
// line (answering --help and --version, or refusing a misuse), then chooses
// its play folder, sets it up when it is the player's own, and goes there.
#pragma once

#include <string>

#include "launch/command_line.h"

namespace pf {

// The files installed with the programs, which a player's folder is set up
// from.
inline const std::vector<std::string> kDeliveredFiles = {
    "dictiona", "WORDS", "TP", "readme.txt", "benefits.txt", "registry.txt"};

struct ProgramStart {
  bool run = false;  // false: the program ends now, with status
  int status = 0;
  bool mute = false;
};

// Without a terminal it goes on at once to the program, which then says it
// needs one. Messages go to standard output (help, version) and standard error
// (misuse, a folder that cannot be used). Exit statuses: 0 after --help or
// --version, 2 for a misuse, 1 when there is no folder to play in.
ProgramStart startProgram(const ProgramDescription& program, int argc, const char* const* argv);

// The installed files: their folder relative to this program's own
// executable, as the install placed them.
std::string installedDataFolder();

}  // namespace pf
