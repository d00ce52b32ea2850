// SPDX-License-Identifier: MIT
#include "launch/program_start.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/file_names.h"
#include "files/play_folder.h"
#include "files/unique_fd.h"
#include "files/visible_text.h"
#include "launch/delivered_files.h"

// Set by the build: the project's version, and the installed files' folder,
// relative to the folder the programs are installed in and as an absolute
// path.
#ifndef PENTAFLASH_VERSION
#define PENTAFLASH_VERSION "unknown"
#endif
#ifndef PENTAFLASH_DATA_FROM_PROGRAM
#define PENTAFLASH_DATA_FROM_PROGRAM "../share/games/pentaflash"
#endif
#ifndef PENTAFLASH_INSTALLED_DATA
#define PENTAFLASH_INSTALLED_DATA "/usr/local/share/games/pentaflash"
#endif

namespace pf {

namespace {

// A HOME that is unset or empty falls back to the user's entry in the password database. The
// result may be null, and the caller does not own the string.
const char* homeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_dir : nullptr;
}

// Used only for the text of --help, so "." is good enough when the path cannot be read.
std::string currentFolder() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

// Writes text to standard output; the exit status: 1, with a message, when
// it could not be written (a full disk, a closed pipe), else 0.
int print(const ProgramDescription& program, const std::string& text) {
  // Cleared first so that an older error is not reported as this one; EIO stands in when the
  // failure sets no errno.
  errno = 0;
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.name.c_str(),
               std::strerror(errno != 0 ? errno : EIO));
  return 1;
}

// The fields are run, status and mute in that order; bell keeps its default of false.
ProgramStart endWith(int status) { return {false, status, false}; }

}  // namespace

std::vector<std::string> deliveredFileNames() {
  std::vector<std::string> names;
  for (const DeliveredFile& file : kDeliveredFiles) names.emplace_back(file.name);
  return names;
}

std::vector<std::string> deliveredFilesOf(std::string_view program) {
  std::vector<std::string> names;
  for (const DeliveredFile& file : kDeliveredFiles)
    if (file.program == program) names.emplace_back(file.name);
  return names;
}

// Keeps a stack of names that ".." pops; at the root there is nothing to pop, so "/../a" gives
// "/a". For "/a/b/../c/" the stack goes a, a b, a, a c, and the final slash is kept: "/a/c/". The
// names are views into absolutePath, copied only when the result is built.
std::string lexicallyNormal(std::string_view absolutePath) {
  std::vector<std::string_view> names;
  bool trailing = false;  // the last part is a folder's: "/", "." or ".."
  size_t at = 0;
  while (at < absolutePath.size()) {
    // Without a further slash find gives npos, which min turns into the end of the path.
    size_t end = std::min(absolutePath.find('/', at), absolutePath.size());
    std::string_view name = absolutePath.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") {
      trailing = true;
    } else if (name == "..") {
      if (!names.empty()) names.pop_back();
      trailing = true;
    } else {
      names.push_back(name);
      trailing = end < absolutePath.size();
    }
  }
  std::string out = "/";
  for (std::string_view name : names) out.append(name).push_back('/');
  // Each name was appended with a slash after it, so the last one goes unless the path ended as a
  // folder. With no names left the result stays "/".
  if (!names.empty() && !trailing) out.pop_back();
  return out;
}

// With the default relative path, an executable at /opt/bin/pentaflash gives
// /opt/bin/../share/games/pentaflash, which becomes /opt/share/games/pentaflash. A build path that
// starts with a slash is used without the executable's folder.
std::string installedDataFolderFor(const char* exePath) {
  if (exePath == nullptr || exePath[0] != '/') return PENTAFLASH_INSTALLED_DATA;
  std::string_view fromProgram = PENTAFLASH_DATA_FROM_PROGRAM;
  if (fromProgram.starts_with('/')) return lexicallyNormal(fromProgram);
  return lexicallyNormal(folderOf(exePath) + "/" + std::string(fromProgram));
}

std::string installedDataFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return installedDataFolderFor(nullptr);
  // readlink writes no terminating zero; the byte held back from its size leaves room for this
  // one.
  path[n] = '\0';
  return installedDataFolderFor(path);
}

void prepareProcess() {
  std::signal(SIGXFSZ, SIG_IGN);
  // Only these two categories are used: each other one would cost the
  // start a file to load.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
}

ProgramStart startProgram(const ProgramDescription& program, int argc, const char* const* argv) {
  prepareProcess();
  CommandLine line = parseCommandLine(program, argc, argv);
  // Chosen before the switch because --help names the folder too.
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
      // The status is print's, so help that cannot be written ends with 1 rather than 0.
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
  if (!terminal) return {true, 0, line.mute, line.bell};
  std::string installed = installedDataFolder();
  // Returns the ending ProgramStart, so each check can report and leave in one statement.
  auto refuse = [&](const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), visibleText(problem).c_str());
    return endWith(1);
  };
  // A current folder that is chosen is played in as it stands: no files are set up and no folder
  // is changed.
  if (choice.current) {
    UniqueFd here(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (here.valid() && sameFolder(here.get(), installed))
      return refuse(
          "the current folder holds the installed files, which every player's folder "
          "is made from, and is not played in: start the program in another folder");
    return {true, 0, line.mute, line.bell};
  }
  if (choice.folder.empty())
    return refuse(
        "no folder to play in: the current folder holds none of the game's files and neither "
        "XDG_DATA_HOME nor HOME names a folder");
  try {
    UniqueFd folder = openPlayerFolder(choice.folder);
    // Has to come before setUpPlayerFolder, so that the installed files' folder is refused before
    // the set-up could work on it.
    if (sameFolder(folder.get(), installed))
      return refuse("the player's folder " + choice.folder +
                    " is the installed files' folder, which is never played in: set "
                    "XDG_DATA_HOME to another folder");
    // Passes the names of all delivered files, not just program.ownFiles, so one set-up covers the
    // other programs as well.
    setUpPlayerFolder(folder, choice.folder, installed, deliveredFileNames());
    // Enters the folder through the descriptor that was checked and set up, not by looking its
    // path up again. From here on relative file names, such as the top-ten table's, are found in
    // the play folder, also after the descriptor is closed.
    if (::fchdir(folder.get()) != 0)
      return refuse("cannot enter " + choice.folder + ": " + std::strerror(errno));
  } catch (const PlayFolderError& error) {
    // A folder that cannot be opened or set up ends the program with status 1, like the other
    // refusals.
    return refuse(error.what());
  }
  return {true, 0, line.mute, line.bell};
}

}  // namespace pf
