// SPDX-License-Identifier: MIT
#include "launch/program_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace pf {
namespace {

// What a child process found after startProgram, one bit each.
enum Finding : int {
  kFileSizeSignalNotIgnored = 1,
  kCharacterSetNotThePlayers = 2,
  kMessagesNotThePlayers = 4,
  kAnotherCategorySet = 8,
};

std::string findingsText(int findings) {
  std::string text;
  if (findings & kFileSizeSignalNotIgnored) text += " SIGXFSZ is not ignored;";
  if (findings & kCharacterSetNotThePlayers) text += " LC_CTYPE is not the player's;";
  if (findings & kMessagesNotThePlayers) text += " LC_MESSAGES is not the player's;";
  if (findings & kAnotherCategorySet) text += " LC_NUMERIC was set too;";
  return text.empty() ? " nothing amiss" : text;
}

// Runs startProgram in a child whose locale environment is C.UTF-8 and
// whose SIGXFSZ is at its default, with its input and output not a
// terminal; returns the findings, or -1 when the child did not exit.
int findingsAfterStart(std::vector<const char*> args) {
  const ProgramDescription game{"pentaflash", "A game.", true, {"dictiona", "WORDS", "TP"}};
  args.insert(args.begin(), "pentaflash");
  pid_t child = ::fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::signal(SIGXFSZ, SIG_DFL);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    startProgram(game, static_cast<int>(args.size()), args.data());
    int findings = 0;
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    if (now.sa_handler != SIG_IGN) findings |= kFileSizeSignalNotIgnored;
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8") != 0)
      findings |= kCharacterSetNotThePlayers;
    if (std::strcmp(std::setlocale(LC_MESSAGES, nullptr), "C.UTF-8") != 0)
      findings |= kMessagesNotThePlayers;
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) findings |= kAnotherCategorySet;
    ::_exit(findings);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Every way through the start, the one that ends at once included,
// leaves the process as the programs need it: a file-size limit cannot
// kill it, and it speaks the player's character set and nothing else of
// the locale is loaded.
TEST(ProgramStart, PreparesTheProcessOnEveryWayThrough) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
  };
  const Case cases[] = {
      {"run without a terminal", {}},
      {"--version", {"--version"}},
      {"--help", {"--help"}},
      {"a misuse", {"--bogus"}},
  };
  for (const Case& c : cases) {
    int findings = findingsAfterStart(c.args);
    ASSERT_GE(findings, 0) << c.name << ": the child did not exit";
    EXPECT_EQ(findings, 0) << c.name << ":" << findingsText(findings);
  }
}

// The installed files' folder is worked out from the program's path by
// text alone, exactly as std::filesystem normalises it: the dots, the
// names a ".." takes back, repeated slashes and a folder's trailing slash.
TEST(InstalledDataFolder, PathsNormaliseAsTheStandardLibraryDoes) {
  const char* paths[] = {"/",
                         "/usr/games/../share/games/pentaflash",
                         "/usr/local/bin/../share/games/pentaflash",
                         "/opt/pf/./bin/../../share/games/pentaflash",
                         "/a//b///c",
                         "/a/b/",
                         "/a/b/.",
                         "/a/b/..",
                         "/a/b/../",
                         "/..",
                         "/../../a",
                         "/a/./b/./",
                         "/a/b/c/../../..",
                         "/a/b/c/../../../..",
                         "/a/.b/..c/...",
                         "/a b/c/../d"};
  for (const char* path : paths)
    EXPECT_EQ(lexicallyNormal(path), std::filesystem::path(path).lexically_normal().string())
        << path;
}

}  // namespace
}  // namespace pf
