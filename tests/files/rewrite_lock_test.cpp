// SPDX-License-Identifier: MIT
#include "files/rewrite_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "fault/file_helpers.h"
#include "files/rewrite_test_hook.h"
#include "files/runtime_error.h"
#include "support/case_name.h"
#include "support/ordinary_user.h"
#include "support/sim_game.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
using test::lockedByOthers;
using test::TempFolder;

std::optional<RuntimeError> errorOfLocking(const std::string& name) {
  try {
    RewriteLock lock(name);
  } catch (const RuntimeError& error) {
    return error;
  }
  return std::nullopt;
}

// The same through a wait of the test's own, checking that the file is
// locked while the lock holds.
std::optional<RuntimeError> errorOfLockingThrough(LockWait& wait) {
  try {
    RewriteLock lock("TP", wait);
    EXPECT_TRUE(lockedByOthers("TP")) << "the lock is on the file in place";
  } catch (const RuntimeError& error) {
    return error;
  }
  return std::nullopt;
}

// Games in two folders whose "TP" are links to one table share one lock:
// the lock is on the table itself.
TEST(RewriteLock, IsOnTheFileTheNamesLinksLeadTo) {
  TempFolder folder;
  for (const char* name : {"store", "a", "b"}) fs::create_directory(name);
  folder.write("store/TP", "");
  fs::create_symlink("../store/TP", "a/TP");
  fs::create_symlink("../store/TP", "b/TP");
  {
    RewriteLock lock("a/TP");
    EXPECT_TRUE(lockedByOthers("store/TP"));
    EXPECT_TRUE(lockedByOthers("b/TP"));
  }
  EXPECT_FALSE(lockedByOthers("store/TP"));
}

// Listing a folder is not needed to lock a file in it.
TEST(RewriteLock, HoldsInAFolderThatCannotBeListed) {
  TempFolder folder;
  test::asOrdinaryUser(folder, [&] {
    fs::create_directory("shut");
    folder.write("shut/TP", "");
    ::chmod("shut", 0300);
    {
      RewriteLock lock("shut/TP");
      EXPECT_TRUE(lockedByOthers("shut/TP"));
    }
    EXPECT_FALSE(lockedByOthers("shut/TP"));
    ::chmod("shut", 0700);
  });
}

// A program waiting for the lock while the holder replaces the file by its
// rewrite ends up holding the lock of the new file, the one now in place.
TEST(RewriteLock, MovesToTheFileThatReplacedTheOneItWaitedFor) {
  TempFolder folder;
  folder.write("TP", "old\r\n");
  std::atomic<bool> locked{false}, release{false};
  std::thread waiter;
  {
    RewriteLock first("TP");
    waiter = std::thread([&] {
      RewriteLock second("TP");
      locked = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(locked);
    test::rewriteLines("TP", {"new"});
  }
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(lockedByOthers("TP"));
  release = true;
  waiter.join();
  EXPECT_FALSE(lockedByOthers("TP"));
}

// What cannot be locked ends the program, as its read would: a rewrite never
// goes on unguarded.
TEST(RewriteLock, AFileThatCannotBeLockedIsARunTimeError) {
  TempFolder folder;
  fs::create_directory("folder");
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  struct Case {
    const char* name;
    const char* report;
  };
  for (const Case& c : {Case{"TP", "Runtime error 002 at open of file \"TP\"."},
                        Case{"nowhere/TP", "Runtime error 003 at open of file \"nowhere/TP\"."},
                        Case{"folder", "Runtime error 005 at open of file \"folder\"."},
                        Case{"fifo", "Runtime error 005 at open of file \"fifo\"."}}) {
    std::optional<RuntimeError> error = errorOfLocking(c.name);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->report(), c.report);
  }
  test::asOrdinaryUser(folder, [&] {
    folder.write("unreadable", "");
    ::chmod("unreadable", 0200);
    std::optional<RuntimeError> error = errorOfLocking("unreadable");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->report(), "Runtime error 005 at open of file \"unreadable\".");
  });
}

// A link that a rewrite may not follow is not followed by the lock either.
TEST(RewriteLock, APlantedLinkIsError5) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  TempFolder folder;
  folder.write("mine", "");
  fs::create_symlink("mine", "TP");
  ASSERT_EQ(::lchown("TP", test::kOtherUser, test::kOtherUser), 0);
  std::optional<RuntimeError> error = errorOfLocking("TP");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->report(), "Runtime error 005 at open of file \"TP\".");
  EXPECT_FALSE(lockedByOthers("mine"));
}

// A lock wait that only counts: it lets no real time pass, and lets the
// holder go once its pauses reach releaseAtMs.
struct CountingWait : LockWait {
  int releaseAtMs = 0;
  std::function<void()> release;
  int waitedMs = 0;
  int longestMs = 0;

  void pause(int ms) override {
    waitedMs += ms;
    longestMs = std::max(longestMs, ms);
    if (release && waitedMs >= releaseAtMs) std::exchange(release, nullptr)();
  }
};

struct HeldCase {
  const char* what;
  int holderLock;   // LOCK_SH or LOCK_EX, taken by another open of the file
  int releaseAtMs;  // when the holder lets go; -1: never
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.what; }

class HeldElsewhere : public ::testing::TestWithParam<HeldCase> {};

// A lock that someone else holds, even only to read, is waited for through
// the wait given, in short pauses, for at most the limit; then it is error
// 5 at the lock.
TEST_P(HeldElsewhere, IsWaitedForThroughTheWaitUpToItsLimit) {
  const HeldCase& c = GetParam();
  TempFolder folder;
  folder.write("TP", "old\r\n");
  int holder = ::open("TP", O_RDONLY);
  ASSERT_EQ(::flock(holder, c.holderLock), 0);
  CountingWait wait;
  if (c.releaseAtMs >= 0) {
    wait.releaseAtMs = c.releaseAtMs;
    wait.release = [&] { ::close(std::exchange(holder, -1)); };
  }
  std::optional<RuntimeError> error = errorOfLockingThrough(wait);
  if (holder >= 0) ::close(holder);
  EXPECT_LE(wait.longestMs, 100) << "the surroundings are served often";
  if (c.releaseAtMs < 0) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->report(), "Runtime error 005 at lock of file \"TP\".");
    EXPECT_EQ(wait.waitedMs, kLockWaitLimitMs);
  } else {
    EXPECT_FALSE(error) << error->report();
    EXPECT_GE(wait.waitedMs, c.releaseAtMs);
    EXPECT_LE(wait.waitedMs, c.releaseAtMs + 100);
  }
  EXPECT_EQ(folder.read("TP"), "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldElsewhere,
    ::testing::Values(HeldCase{"a reader that never lets go", LOCK_SH, -1},
                      HeldCase{"a writer that never lets go", LOCK_EX, -1},
                      HeldCase{"a reader that lets go after a second", LOCK_SH, 1000},
                      HeldCase{"a writer that lets go just before the limit", LOCK_EX,
                               kLockWaitLimitMs - 50},
                      HeldCase{"a reader that lets go at the first pause", LOCK_SH, 0}),
    test::PrintedName());

// Replaces "TP" by a new file, as a rewrite does, at the moments the lock
// has found its file, `times` times.
int replacementsLeft = 0;
void replaceTableWhileLocking(RewriteStage stage) {
  if (stage != RewriteStage::locking || replacementsLeft == 0) return;
  --replacementsLeft;
  std::FILE* next = std::fopen("TP.next", "w");
  std::fputs("again\r\n", next);
  std::fclose(next);
  std::rename("TP.next", "TP");
}

struct ReplacedCase {
  const char* what;
  int replacements;  // times "TP" is replaced just after the lock found it
  bool locked;       // else error 5 at the lock, at the wait's limit
};

void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.what; }

class ReplacedWhileLocking : public ::testing::TestWithParam<ReplacedCase> {};

// The lock goes after the file in place, a pause of the wait per attempt:
// one replaced now and then is locked, one replaced again and again ends
// the wait at its limit instead of keeping the program busy.
TEST_P(ReplacedWhileLocking, TriesAgainWithinTheWaitsLimit) {
  const ReplacedCase& c = GetParam();
  TempFolder folder;
  folder.write("TP", "old\r\n");
  replacementsLeft = c.replacements;
  rewriteTestHook = replaceTableWhileLocking;
  CountingWait wait;
  std::optional<RuntimeError> error = errorOfLockingThrough(wait);
  rewriteTestHook = nullptr;
  if (c.locked) {
    EXPECT_FALSE(error) << error->report();
    EXPECT_LT(wait.waitedMs, 100);
  } else {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->report(), "Runtime error 005 at lock of file \"TP\".");
    EXPECT_EQ(wait.waitedMs, kLockWaitLimitMs);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedWhileLocking,
                         ::testing::Values(ReplacedCase{"replaced once", 1, true},
                                           ReplacedCase{"replaced three times", 3, true},
                                           ReplacedCase{"replaced again and again", 1 << 30,
                                                        false}),
                         test::PrintedName());

}  // namespace
}  // namespace pf
