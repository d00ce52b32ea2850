#include "launch/program_start.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/file_names.h"
#include "files/play_folder.h"
#include "files/visible_text.h"

// Set by the build: the project's version, and the installed files' folder
// relative to the folder the programs are installed in.
#ifndef PENTAFLASH_VERSION
#define PENTAFLASH_VERSION "unknown"
#endif
#ifndef PENTAFLASH_DATA_FROM_PROGRAM
#define PENTAFLASH_DATA_FROM_PROGRAM "../share/pentaflash"
#endif

namespace pf {

namespace {

const char* homeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_dir : nullptr;
}

std::string currentFolder() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

// Writes text to standard output; the exit status: 1, with a message, when
// it could not be written (a full disk, a closed pipe), else 0.
int print(const ProgramDescription& program, const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.name.c_str(),
               std::strerror(errno != 0 ? errno : EIO));
  return 1;
}

ProgramStart endWith(int status) { return {false, status, false}; }

}  // namespace

std::string installedDataFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return PENTAFLASH_DATA_FROM_PROGRAM;
  path[n] = '\0';
  std::filesystem::path folder =
      std::filesystem::path(folderOf(path)) / PENTAFLASH_DATA_FROM_PROGRAM;
  return folder.lexically_normal().string();
}

ProgramStart startProgram(const ProgramDescription& program, int argc, const char* const* argv) {
  // The player's locale from the start: messages show the characters of
  // its set and escape the bytes it would take as commands.
  std::setlocale(LC_ALL, "");
  CommandLine line = parseCommandLine(program, argc, argv);
  PlayFolderChoice choice =
      choosePlayFolder(program.ownFiles, std::getenv("XDG_DATA_HOME"), homeFolder());
  switch (line.action) {
    case CommandLine::Action::misuse:
      std::fprintf(stderr, "%s\n%s\n", visibleText(line.problem).c_str(),
                   usageLine(program).c_str());
      return endWith(2);
    case CommandLine::Action::help: {
      std::string folder =
          choice.current ? currentFolder() + " (the current folder)" : choice.folder;
      return endWith(print(
          program, helpText(program, visibleText(folder), visibleText(installedDataFolder()))));
    }
    case CommandLine::Action::version:
      return endWith(print(program, versionText(program, PENTAFLASH_VERSION)));
    case CommandLine::Action::run:
      break;
  }
  // Without a terminal the program only says it needs one: nothing is
  // touched, so the player's folder is not set up either.
  bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  if (!choice.current && terminal) {
    if (choice.folder.empty()) {
      std::fprintf(stderr,
                   "%s: no folder to play in: the current folder holds none of the game's files "
                   "and neither XDG_DATA_HOME nor HOME names a folder\n",
                   program.name.c_str());
      return endWith(1);
    }
    try {
      setUpPlayerFolder(choice.folder, installedDataFolder(), kDeliveredFiles);
    } catch (const PlayFolderError& error) {
      std::fprintf(stderr, "%s: %s\n", program.name.c_str(), visibleText(error.what()).c_str());
      return endWith(1);
    }
    if (::chdir(choice.folder.c_str()) != 0) {
      std::fprintf(stderr, "%s: cannot enter %s: %s\n", program.name.c_str(),
                   visibleText(choice.folder).c_str(), std::strerror(errno));
      return endWith(1);
    }
  }
  return {true, 0, line.mute};
}

}  // namespace pf
