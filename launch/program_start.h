// SPDX-License-Identifier: MIT
// What a program does before it takes the terminal: it reads its command
// line (answering --help and --version, or refusing a misuse), then chooses
// its play folder, sets it up when it is the player's own, and goes there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launch/command_line.h"

namespace pf {

// The delivered files' names, in the order they are listed.
std::vector<std::string> deliveredFileNames();
// Those of them that make a folder this program's play folder: the files
// it plays with ("pentaflash" for both games, "showdocs").
std::vector<std::string> deliveredFilesOf(std::string_view program);

struct ProgramStart {
  bool run = false;  // false: the program ends now, with status
  int status = 0;
  bool mute = false;
  bool bell = false;
};

// What every program does first, before it writes anything: a limit on the
// size of files (ulimit -f) must never kill it, so the signal is ignored
// and an over-long write fails instead and is reported (a copy into the
// player's folder, a file of the game's as its run-time error, one that an
// ALSA plugin writes as an output that does not open and a silent game). And
// the player's locale: messages and the screen show the characters of its
// set and escape the bytes it would take as commands, in the language of
// the system's messages. startProgram begins with it.
void prepareProcess();

// Without a terminal it goes on at once to the program, which then says it
// needs one. Messages go to standard output (help, version) and standard error
// (misuse, a folder that cannot be used). Exit statuses: 0 after --help or
// --version, 2 for a misuse, 1 when there is no folder to play in (none
// named, one that cannot be made or filled, one of another user's, or the
// installed files' own folder, which is never played in).
ProgramStart startProgram(const ProgramDescription& program, int argc, const char* const* argv);

// The installed files' folder: relative to this program's own executable,
// as the install placed them; where the system cannot say where the
// executable is, the absolute folder the build installs them to (never one
// relative to the current folder, which anyone may have prepared).
std::string installedDataFolder();
// The same for an executable at exePath; nullptr when it is not known.
std::string installedDataFolderFor(const char* exePath);
// An absolute path without its "." and "name/.." parts and repeated
// slashes, by its text alone, as std::filesystem's lexically_normal gives
// it (with none of that library's cost at the start).
std::string lexicallyNormal(std::string_view absolutePath);

}  // namespace pf
