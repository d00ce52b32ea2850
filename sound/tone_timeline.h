// SPDX-License-Identifier: MIT
// The tones as a timeline of samples: the queue of pitch changes, each at
// its own sample, the cursor (the position of the next sample the device is
// handed), and the fill that turns the stretch from the cursor on into a
// square wave. Plain and single-threaded: the tone player keeps one under
// its lock, and the tests drive one by hand, sample by sample.
//
// The timeline runs kRate samples per second of the steady clock. While
// tones sound, the cursor runs on by whole buffers, so that every change
// lands exactly its distance from the one before, however late the device
// took the buffers; the first buffer after the device (re)starts begins at
// the first change asked for meanwhile, so a slow opening cuts no tone
// short. A silence that has lasted lets the sound catch up with the clock,
// and the sound never runs more than longestLag behind it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace pf {

class ToneTimeline {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kRate = 48000;
  static constexpr int16_t kAmplitude = 6000;  // about a fifth of full scale
  // Changes kept while the device cannot take them (it is opening, or hangs).
  static constexpr size_t kMostPending = 4096;
  // How long a silence lasts before the sound catches up with the clock.
  static constexpr std::chrono::milliseconds kCatchUp{1000};

  // The timeline's sample at a time of the clock, and the first time whose
  // sample is at least the one given.
  static int64_t sampleAt(Clock::time_point t);
  static Clock::time_point timeOfSample(int64_t sample);
  static int64_t samplesIn(std::chrono::milliseconds ms) {
    return static_cast<int64_t>(ms.count()) * kRate / 1000;
  }

  // lead: how far the sound runs behind the clock, so that a change is known
  // by the time its samples are worked out; longestLag: the most it may run
  // behind after a slow opening.
  ToneTimeline(std::chrono::milliseconds lead, std::chrono::milliseconds longestLag)
      : lead_(samplesIn(lead)), longestLag_(samplesIn(longestLag)) {}

  // From sample `at` on, hz hertz (0: silence). Past kMostPending changes
  // waiting, the oldest is dropped.
  void change(int64_t at, int hz);
  bool hasPending() const { return !pending_.empty(); }
  // Nothing sounds and nothing is on its way.
  bool quiet() const { return hz_ == 0 && pending_.empty(); }
  // Whether the device may pause: it is quiet, and either nothing has
  // sounded since the device started or the silence has lasted long enough
  // for the sound to catch up with the clock anyway.
  bool mayPause() const;
  // The device (re)starts: the next fill places the cursor afresh.
  void restart() { anchored_ = false; }
  // What is waiting is dropped (the device is gone).
  void dropPending() { pending_.clear(); }
  // Back to silence at the start of a wave, nothing waiting.
  void reset();

  // The next count samples from the cursor on, into out; nowSample is the
  // timeline's sample of the clock's now. Moves the cursor past them.
  void fill(int16_t* out, int count, int64_t nowSample);

  bool anchored() const { return anchored_; }
  int64_t cursor() const { return cursor_; }
  // Where the last change asked for falls.
  int64_t lastChangeAt() const { return lastChangeAt_; }
  int playing() const { return hz_; }

 private:
  struct Change {
    int64_t at;
    int hz;
  };
  const int64_t lead_;
  const int64_t longestLag_;
  std::deque<Change> pending_;
  int64_t lastChangeAt_ = 0;
  // The position of the next sample, whether it has been placed since the
  // device started, where the silence under way began, whether a tone has
  // sounded since the start, the pitch sounding and the position in its
  // wave period (in 1/kRate cycles).
  int64_t cursor_ = 0;
  bool anchored_ = false;
  int64_t silenceFrom_ = 0;
  bool sounded_ = false;
  int hz_ = 0;
  uint64_t phase_ = 0;
};

}  // namespace pf
