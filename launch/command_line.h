// SPDX-License-Identifier: MIT
// The programs' command line: --help, --version and, for the games, --mute
// and --bell.
// With no arguments a program simply runs.
#pragma once

#include <string>
#include <vector>

namespace pf {

// What a program says about itself on its command line.
struct ProgramDescription {
  std::string name;                   // as typed: "pentaflash"
  std::string summary;                // one line for --help
  bool takesMute = false;             // a game: it plays tones (--mute, --bell)
  std::vector<std::string> ownFiles;  // the files that make a folder its play folder
};

struct CommandLine {
  enum class Action { run, help, version, misuse };
  Action action = Action::run;
  bool mute = false;
  bool bell = false;    // each tone sequence also rings the terminal's bell
  std::string problem;  // for misuse: what was wrong, one line
};

// An unknown option or any other argument is a misuse; --help and
// --version win over everything after them.
CommandLine parseCommandLine(const ProgramDescription& program, int argc, const char* const* argv);

// "Usage: NAME [--mute] [--bell] [--help | --version]"
std::string usageLine(const ProgramDescription& program);
// The usage line, the options, and where the program plays: the rule and
// the folder this run would use (folder; installed: where the player's
// folder is set up from).
std::string helpText(const ProgramDescription& program, const std::string& folder,
                     const std::string& installed);
// "NAME VERSION"
std::string versionText(const ProgramDescription& program, const std::string& version);

}  // namespace pf
