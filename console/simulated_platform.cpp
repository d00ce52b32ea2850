// SPDX-License-Identifier: MIT
#include "console/simulated_platform.h"

#include <algorithm>

namespace pf {

// Plays queued keys, halts and draws to a program under virtual time, which moves only in passTo
// and advance, so no wait takes real time. Key waits and pauses go through passTo, which takes in
// the halts on the way, and then through checkLimit, so a program that waits for ever ends in an
// exception. Output is recorded against the same clock.
SimulatedPlatform::SimulatedPlatform(uint32_t seed) : seed_(seed), rng_(seed) {}

void SimulatedPlatform::typeAt(uint64_t atMs, std::string_view keys) {
  for (char c : keys) {
    // Keeps the queue in time order, since the waits look only at its front: behind a key at 500,
    // one typed at 200 also comes at 500.
    uint64_t at = keys_.empty() ? atMs : std::max(atMs, keys_.back().atMs);
    keys_.push_back({at, KeyEvent{static_cast<uint8_t>(c), 0}});
  }
}

void SimulatedPlatform::pressScanAt(uint64_t atMs, uint8_t scan) {
  uint64_t at = keys_.empty() ? atMs : std::max(atMs, keys_.back().atMs);
  keys_.push_back({at, KeyEvent{0, scan}});
}

void SimulatedPlatform::queueRandom(std::initializer_list<int> values) {
  scripted_.insert(scripted_.end(), values.begin(), values.end());
}

void SimulatedPlatform::setTimeOfDay(int hour, int minute, int second, int hundredths) {
  clockBaseMs_ = ((static_cast<uint64_t>(hour) * 60 + minute) * 60 + second) * 1000 +
                 static_cast<uint64_t>(hundredths) * 10;
}

void SimulatedPlatform::haltAt(uint64_t atMs, uint64_t lengthMs) {
  auto later = std::find_if(halts_.begin(), halts_.end(),
                            [&](const Halt& halt) { return halt.atMs > atMs; });
  halts_.insert(later, Halt{atMs, lengthMs});
}

void SimulatedPlatform::passTo(uint64_t target) {
  // From 0 to target 120 with a halt at 100 for 50, now_ becomes 150 and stays there. A halt at
  // 130 would still be pending, as halts are compared with the target and not with the time
  // reached.
  while (!halts_.empty() && halts_.front().atMs <= target) {
    Halt halt = halts_.front();
    halts_.pop_front();
    now_ = std::max(now_, halt.atMs) + halt.lengthMs;
    halted_ += halt.lengthMs;
  }
  now_ = std::max(now_, target);
}

void SimulatedPlatform::checkLimit() const {
  if (now_ > limitMs) throw VirtualTimeLimit();
}

void SimulatedPlatform::advance(uint64_t ms) {
  now_ += ms;
  checkLimit();
}

size_t SimulatedPlatform::keysWaiting() const {
  size_t n = 0;
  for (const auto& k : keys_)
    if (k.atMs <= now_) ++n;
  return n;
}

std::vector<ToneSpan> SimulatedPlatform::toneSpans() const {
  std::vector<ToneSpan> spans;
  for (size_t i = 0; i < toneChanges_.size(); ++i) {
    const auto& change = toneChanges_[i];
    if (change.hz == 0) continue;
    // A tone still sounding has no later change, so it is measured up to the present.
    uint64_t end = i + 1 < toneChanges_.size() ? toneChanges_[i + 1].atMs : now_;
    spans.push_back({change.atMs, end - change.atMs, change.hz});
  }
  return spans;
}

void SimulatedPlatform::present(const Screen& screen) {
  ++frames_;
  lastFrame_ = screen;
  if (onPresent) onPresent(screen);
}

bool SimulatedPlatform::pollKey(int waitMs) {
  checkLimit();
  if (keyReady()) return true;
  // onIdle may queue a key that is due at once, hence the second keyReady. The key found stays
  // queued for takeKey.
  if (keys_.empty() && onIdle) onIdle(*this);
  if (keyReady()) return true;
  uint64_t until = now_ + static_cast<uint64_t>(waitMs < 0 ? 0 : waitMs);
  if (!keys_.empty() && keys_.front().atMs <= until) {
    passTo(keys_.front().atMs);
    checkLimit();
    return true;
  }
  passTo(until);
  checkLimit();
  return false;
}

KeyEvent SimulatedPlatform::takeKey() {
  checkLimit();
  if (keys_.empty() && onIdle) onIdle(*this);
  if (keys_.empty()) throw KeysExhausted();
  // The key leaves the queue before the limit is checked, so it is lost when checkLimit throws.
  Scheduled next = keys_.front();
  keys_.pop_front();
  passTo(next.atMs);
  checkLimit();
  return next.key;
}

void SimulatedPlatform::sleepUntil(uint64_t deadlineMs) {
  uint64_t from = now_, haltedBefore = halted_;
  passTo(deadlineMs);
  // Halted time is taken off: a sleep from 0 to 120 that ends at 150 through a halt of 50 counts
  // as 100.
  slept_ += now_ - from - (halted_ - haltedBefore);
  checkLimit();
}

void SimulatedPlatform::tone(int hz) {
  if (hz == currentHz_) return;
  currentHz_ = hz;
  toneChanges_.push_back({now_, hz});
}

TimeOfDay SimulatedPlatform::timeOfDay() {
  uint64_t ms = (clockBaseMs_ + now_) % (24ull * 3600 * 1000);
  TimeOfDay t;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

void SimulatedPlatform::randomize() {
  // The same seed at the same virtual time gives the same draws again; scripted values stay
  // queued.
  std::seed_seq seq{seed_, static_cast<uint32_t>(now_), static_cast<uint32_t>(now_ >> 32)};
  rng_.seed(seq);
}

int SimulatedPlatform::randomBelow(int n) {
  if (n <= 0) return 0;
  if (!scripted_.empty()) {
    int v = scripted_.front();
    scripted_.pop_front();
    // Brings negative values into range too: with n 6, -1 gives 5 and 8 gives 2.
    return ((v % n) + n) % n;
  }
  return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

}  // namespace pf
