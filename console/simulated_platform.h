// SPDX-License-Identifier: MIT
// A platform for tests: keys scheduled at virtual times, a virtual clock that
// pauses advance, a log of every tone, a seeded random source with scripted
// draws, and a record of the presented frames.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"

namespace pf {

// Thrown when the program waits for a key that no script will ever give.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the program waits for a key that was never scheduled") {}
};
// Thrown when virtual time passes the limit set by the test.
struct VirtualTimeLimit : std::runtime_error {
  VirtualTimeLimit() : std::runtime_error("virtual time limit reached") {}
};

struct ToneSpan {
  uint64_t startMs = 0;
  uint64_t lengthMs = 0;
  int hz = 0;

  bool operator==(const ToneSpan&) const = default;
};

class SimulatedPlatform : public Platform {
 public:
  explicit SimulatedPlatform(uint32_t seed = 1);

  // --- scripting, for tests ---
  // Each byte becomes one key, waiting from virtual time atMs on.
  void typeAt(uint64_t atMs, std::string_view keys);
  // The keys wait from now on, behind any already scheduled.
  void type(std::string_view keys) { typeAt(now_, keys); }
  // A key without a character (0 and then scan).
  void pressScanAt(uint64_t atMs, uint8_t scan);
  void pressScan(uint8_t scan) { pressScanAt(now_, scan); }
  // Called when the program waits or polls and no key is scheduled; it may
  // schedule more. A blocking wait that still finds nothing throws
  // KeysExhausted.
  std::function<void(SimulatedPlatform&)> onIdle;
  // Called with every frame presented, as a terminal would receive it.
  std::function<void(const Screen&)> onPresent;
  // The next draws of randomBelow, in order (each taken modulo n).
  void queueRandom(std::initializer_list<int> values);
  // The clock of getTime at virtual time 0.
  void setTimeOfDay(int hour, int minute, int second, int hundredths = 0);
  // The program is halted from virtual time atMs for lengthMs, as when it is
  // stopped (Ctrl-Z until fg) or waits for a larger window: the wait that
  // reaches atMs finds the clock lengthMs further on, and haltedMs grows.
  void haltAt(uint64_t atMs, uint64_t lengthMs);
  // Virtual time after which any wait throws VirtualTimeLimit.
  uint64_t limitMs = 24ull * 3600 * 1000;

  // --- what happened ---
  uint64_t now() const { return now_; }
  void advance(uint64_t ms);
  // Every tone change, in order: hz 0 is silence.
  struct ToneChange {
    uint64_t atMs;
    int hz;
  };
  const std::vector<ToneChange>& toneChanges() const { return toneChanges_; }
  // The tones heard, each with its start and length.
  std::vector<ToneSpan> toneSpans() const;
  bool silent() const { return currentHz_ == 0; }
  int framesPresented() const { return frames_; }
  const Screen& lastFrame() const { return lastFrame_; }
  size_t keysWaiting() const;
  // Total virtual time spent in pauses (sleepUntil), halts left out.
  uint64_t sleptMs() const { return slept_; }

  // --- Platform ---
  void present(const Screen& screen) override;
  bool pollKey(int waitMs) override;
  KeyEvent takeKey() override;
  uint64_t nowMs() override { return now_; }
  void sleepUntil(uint64_t deadlineMs) override;
  uint64_t haltedMs() override { return halted_; }
  void tone(int hz) override;
  TimeOfDay timeOfDay() override;
  void randomize() override;
  int randomBelow(int n) override;

 private:
  struct Scheduled {
    uint64_t atMs;
    KeyEvent key;
  };
  struct Halt {
    uint64_t atMs;
    uint64_t lengthMs;
  };
  bool keyReady() const { return !keys_.empty() && keys_.front().atMs <= now_; }
  void checkLimit() const;
  // Lets virtual time pass to target (or beyond, by the halts on the way).
  void passTo(uint64_t target);

  uint64_t now_ = 0;
  uint64_t slept_ = 0;
  std::deque<Halt> halts_;  // in order of time
  uint64_t halted_ = 0;
  std::deque<Scheduled> keys_;
  std::vector<ToneChange> toneChanges_;
  int currentHz_ = 0;
  uint32_t seed_;
  std::mt19937 rng_;
  std::deque<int> scripted_;
  uint64_t clockBaseMs_ = 10ull * 3600 * 1000;
  int frames_ = 0;
  Screen lastFrame_;
};

}  // namespace pf
