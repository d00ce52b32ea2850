// SPDX-License-Identifier: MIT
// Another program holding the lock of "TP" or "dictiona" (anyone who can
// read a file can take a lock on it): the game waits for it through its
// console, keeping its screen and keys, and for half a minute of its own
// time at most; then it ends with the run-time error and nothing written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "files/rewrite_lock.h"
#include "files/runtime_error.h"
#include "game/dictionary.h"
#include "game/top_ten.h"
#include "support/case_name.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

// Another process that holds a shared lock on a file until it is let go,
// as `flock -s FILE sleep 600` does.
class LockHolder {
 public:
  explicit LockHolder(const std::string& name) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(name.c_str(), O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
      if (::write(ready[1], "L", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    held_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() { letGo(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  void letGo() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A simulated platform on which the holder lets go at a virtual time.
class LettingGoPlatform : public SimulatedPlatform {
 public:
  using SimulatedPlatform::SimulatedPlatform;

  LockHolder* holder = nullptr;
  std::optional<uint64_t> letGoAtMs;

  void sleepUntil(uint64_t deadlineMs) override {
    SimulatedPlatform::sleepUntil(deadlineMs);
    if (holder && letGoAtMs && now() >= *letGoAtMs) holder->letGo();
  }
};

using LockedGame = BasicSimGame<LettingGoPlatform>;

struct HeldFileCase {
  const char* what;
  std::string file;
  std::optional<uint64_t> letGoAtMs;  // virtual time; none: never
  std::optional<uint64_t> stopAtMs;   // a stop of a minute (Ctrl-Z until fg)
};

void PrintTo(const HeldFileCase& c, std::ostream* out) { *out << c.what; }

const char kTable[] = "OLD\r\n-1\r\nOLD\r\n-2\r\n";
const char kDictionary[] = "apple\r\nberry\r\n";

class HeldFile : public ::testing::TestWithParam<HeldFileCase> {};

TEST_P(HeldFile, IsWaitedForWithTheGameServedForHalfAMinuteOfItsTimeAtMost) {
  const HeldFileCase& c = GetParam();
  TempFolder folder;
  folder.write("TP", kTable);
  folder.write("dictiona", kDictionary);
  LockHolder holder(c.file);
  ASSERT_TRUE(holder.held());

  LockedGame g(PacingProfile::quick);
  g.sim.holder = &holder;
  g.sim.letGoAtMs = c.letGoAtMs;
  if (c.stopAtMs) g.sim.haltAt(*c.stopAtMs, 60'000);
  g.sim.typeAt(1'000, "Q");  // typed while the game waits
  g.game.state.winningTeam = 1;
  g.game.state.teams[1].name = "LATE";
  g.game.state.teams[1].score = 500;
  const int framesBefore = g.sim.framesPresented();
  std::optional<RuntimeError> error;
  try {
    if (c.file == "TP") {
      enterTopTen(g.game);
    } else {
      addWord(g.game, "zebra");
    }
  } catch (const RuntimeError& e) {
    error = e;
  }
  const uint64_t waited = g.sim.sleptMs();
  EXPECT_GE(g.sim.framesPresented() - framesBefore, static_cast<int>(waited / 100))
      << "the screen is presented at every pause of the wait";

  if (!c.letGoAtMs) {
    ASSERT_TRUE(error) << "the game never ends its wait";
    EXPECT_EQ(error->report(), "Runtime error 005 at lock of file \"" + c.file + "\".");
    EXPECT_EQ(waited, static_cast<uint64_t>(kLockWaitLimitMs));
    EXPECT_EQ(folder.read("TP"), kTable);
    EXPECT_EQ(folder.read("dictiona"), kDictionary);
    return;
  }
  ASSERT_FALSE(error) << error->report();
  uint64_t stopped = c.stopAtMs ? 60'000 : 0;
  EXPECT_GE(waited + stopped, *c.letGoAtMs);
  EXPECT_LE(waited + stopped, *c.letGoAtMs + 100);
  EXPECT_EQ(g.sim.keysWaiting(), 1u) << "the key typed meanwhile waits for the game";
  if (c.file == "TP") {
    EXPECT_EQ(folder.read("TP").rfind("LATE\r\n500\r\nOLD\r\n-1\r\nOLD\r\n-2\r\n", 0), 0u)
        << folder.read("TP");
  } else {
    EXPECT_EQ(folder.read("dictiona"), std::string(kDictionary) + "zebra\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldFile,
    ::testing::Values(
        HeldFileCase{"the table held for good", "TP", std::nullopt, std::nullopt},
        HeldFileCase{"the dictionary held for good", "dictiona", std::nullopt, std::nullopt},
        HeldFileCase{"the table held for five seconds", "TP", 5'000, std::nullopt},
        HeldFileCase{"the dictionary held for five seconds", "dictiona", 5'000, std::nullopt},
        HeldFileCase{"the table held through a stop of a minute", "TP", 85'000, 10'000}),
    PrintedName());

}  // namespace
}  // namespace pf::test
