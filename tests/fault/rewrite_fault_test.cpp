// SPDX-License-Identifier: MIT
// Faults injected into rewrites: writers killed at every system call, writes
// cut off by the file-size limit or a full file system, and programs racing
// on one folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fault/child_process.h"
#include "fault/file_helpers.h"
#include "fault/kill_survey.h"
#include "files/rewrite_lock.h"
#include "files/runtime_error.h"
#include "files/text_file.h"
#include "support/case_name.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> numberedLines(const std::string& stem, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(stem + std::to_string(i));
  return lines;
}

struct RewriteCase {
  const char* what;
  int lines;  // lines of the old and the new content
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.what; }

class KilledWriter : public ::testing::TestWithParam<RewriteCase> {};

// A writer killed at any of its system calls leaves the complete old file or
// the complete new one, and the next rewrite leaves no temporary file.
TEST_P(KilledWriter, LeavesTheOldOrTheNewFileWhole) {
  if (!canTraceChildren()) GTEST_SKIP() << "this sandbox does not let a process trace its children";
  TempFolder folder;
  const std::vector<std::string> newLines = numberedLines("new", GetParam().lines);
  KillSurvey survey = killAtEveryStop("TP", asCrLfFile(numberedLines("old", GetParam().lines)),
                                      asCrLfFile(newLines), [&] { rewriteLines("TP", newLines); });
  EXPECT_GT(survey.kills, 8);
  EXPECT_EQ(surveyFault(survey, GetParam().what), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledWriter,
                         ::testing::Values(RewriteCase{"top_ten_sized", 20},
                                           RewriteCase{"several_buffers", 30000}),
                         PrintedName());

// A writer killed at random moments of a long series of rewrites, without
// tracing: the file is always one of the versions written.
TEST(KilledWriter, AtRandomMomentsLeavesSomeWholeVersion) {
  TempFolder folder;
  std::set<std::string> versions;
  for (int v = 0; v < 50; ++v)
    versions.insert(asCrLfFile(numberedLines("v" + std::to_string(v) + "-", 2000)));
  rewriteLines("dictiona", numberedLines("v0-", 2000));
  std::mt19937 random(20261222);
  for (int round = 0; round < 40; ++round) {
    pid_t child = ::fork();
    if (child == 0) {
      for (int v = 0;; v = (v + 1) % 50)
        rewriteLines("dictiona", numberedLines("v" + std::to_string(v) + "-", 2000));
    }
    ::usleep(static_cast<useconds_t>(1000 + random() % 20000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(versions.count(folder.read("dictiona")), 1u)
        << "round " << round << ": " << describeBytes(folder.read("dictiona"));
  }
  rewriteLines("dictiona", {"clean"});
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"dictiona"});
}

struct LimitCase {
  const char* what;
  rlim_t limit;          // bytes a file may hold
  bool inPlace = false;  // "TP" has a second name, "copy", so it is written over in place
};

// The names the folder holds after a rewrite of "TP" that failed.
std::vector<std::string> namesLeft(bool inPlace) {
  return inPlace ? std::vector<std::string>{"TP", "copy"} : std::vector<std::string>{"TP"};
}

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// A rewrite cut off by the file-size limit ends with the write error, takes
// its temporary file away and leaves the old file as it was; written in
// place, it is refused before its first byte.
TEST_P(FileSizeLimit, IsAWriteErrorAndTheOldFileStays) {
  TempFolder folder;
  const std::string oldFile = asCrLfFile(numberedLines("old", 20));
  folder.write("TP", oldFile);
  if (GetParam().inPlace) fs::create_hard_link("TP", "copy");
  ChildEnd end = runInChild([&] {
    ignoreFileSizeSignal();
    rlimit limit{GetParam().limit, GetParam().limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    rewriteLines("TP", numberedLines("a much longer new line ", 10000));
  });
  EXPECT_EQ(end.signal, 0) << "the limit must not kill the program";
  EXPECT_EQ(end.status, ioerror::kDiskWrite);
  EXPECT_EQ(end.report, "Runtime error 101 at write of file \"TP\".");
  EXPECT_TRUE(folder.read("TP") == oldFile) << describeBytes(folder.read("TP"));
  EXPECT_EQ(folderEntries(), namesLeft(GetParam().inPlace));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimit,
                         ::testing::Values(LimitCase{"nothing", 0}, LimitCase{"a_few_bytes", 100},
                                           LimitCase{"one_buffer_and_a_bit", 70000},
                                           LimitCase{"all_but_the_end", 270000},
                                           LimitCase{"in_place_nothing", 0, true},
                                           LimitCase{"in_place_a_few_bytes", 100, true},
                                           LimitCase{"in_place_all_but_the_end", 270000, true}),
                         PrintedName());

// A rewrite leaves the signals as the program set them: it is the program
// that ignores the signal of the file-size limit, from its start.
TEST(FileSizeLimit, ARewriteLeavesItsSignalAsTheProgramSetIt) {
  TempFolder folder;
  folder.write("TP", "old\r\n");
  enum { kChanged = 50 };
  ChildEnd end = runInChild([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    rewriteLines("TP", {"new"});
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    if (now.sa_handler != SIG_DFL) ::_exit(kChanged);
  });
  EXPECT_EQ(end.status, 0) << "the rewrite changed what SIGXFSZ does";
  EXPECT_EQ(folder.read("TP"), "new\r\n");
}

struct FullCase {
  const char* what;
  bool inPlace;  // "TP" has a second name, so it is written over in place
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.what; }

class FullFileSystem : public ::testing::TestWithParam<FullCase> {};

// The same on a file system that is really full: a 64 KiB tmpfs mounted in a
// mount namespace of the child's own (needs the right to make one). Written
// in place, the space is reserved before the first byte is written.
TEST_P(FullFileSystem, IsAWriteErrorAndTheOldFileStays) {
  const bool inPlace = GetParam().inPlace;
  TempFolder folder;
  const std::string oldFile = asCrLfFile(numberedLines("old", 20));
  enum { kSkip = 77, kOldDamaged = 50, kTempLeft = 51, kNoError = 52 };
  ChildEnd end = runInChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=64k") != 0)
      ::_exit(kSkip);
    fs::current_path(folder.path());
    folder.write("TP", oldFile);
    if (inPlace) fs::create_hard_link("TP", "copy");
    try {
      rewriteLines("TP", numberedLines("a much longer new line ", 10000));
    } catch (const RuntimeError& error) {
      if (folder.read("TP") != oldFile) ::_exit(kOldDamaged);
      if (folderEntries() != namesLeft(inPlace)) ::_exit(kTempLeft);
      throw;
    }
    ::_exit(kNoError);
  });
  if (end.status == kSkip) GTEST_SKIP() << "no right to mount a small file system here";
  EXPECT_EQ(end.status, ioerror::kDiskWrite);
  EXPECT_EQ(end.report, "Runtime error 101 at write of file \"TP\".");
}

INSTANTIATE_TEST_SUITE_P(Cases, FullFileSystem,
                         ::testing::Values(FullCase{"a new file", false},
                                           FullCase{"in place", true}),
                         PrintedName());

// Read-modify-write of one file by several programs at once: each holds the
// file's lock for its whole read and rewrite, and no addition is lost.
TEST(RewriteLock, KeepsEveryAdditionOfProgramsRacingOnOneFile) {
  TempFolder folder;
  folder.write("dictiona", "");
  constexpr int kWriters = 4, kAdditions = 100;
  std::vector<std::function<void()>> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.push_back([w] {
      for (int i = 0; i < kAdditions; ++i) {
        RewriteLock lock("dictiona");
        std::vector<std::string> lines = readAllLines("dictiona");
        lines.push_back("w" + std::to_string(w) + "-" + std::to_string(i));
        rewriteLines("dictiona", lines);
      }
    });
  ASSERT_TRUE(runAllAtOnce(writers));
  std::vector<std::string> lines = readAllLines("dictiona");
  std::multiset<std::string> got(lines.begin(), lines.end());
  std::multiset<std::string> expected;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kAdditions; ++i)
      expected.insert("w" + std::to_string(w) + "-" + std::to_string(i));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"dictiona"});
}

TEST(RewriteLock, GoesWithAProgramThatIsKilled) {
  TempFolder folder;
  folder.write("TP", "");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    RewriteLock lock("TP");
    ::close(ready[0]);
    if (::write(ready[1], "L", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_TRUE(lockedByOthers("TP"));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(lockedByOthers("TP"));
}

}  // namespace
}  // namespace pf::test
