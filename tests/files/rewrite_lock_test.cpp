#include "files/rewrite_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fault/file_helpers.h"
#include "files/runtime_error.h"
#include "support/ordinary_user.h"
#include "support/sim_game.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// True when someone else holds the lock of the file at path.
bool lockedByOthers(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

std::optional<RuntimeError> errorOfLocking(const std::string& name) {
  try {
    RewriteLock lock(name);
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

}  // namespace
}  // namespace pf
