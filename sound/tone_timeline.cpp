// SPDX-License-Identifier: MIT
#include "sound/tone_timeline.h"

#include <algorithm>

namespace pf {

// Turns stamped pitch changes into square-wave samples, with positions counted in 48 kHz samples
// of the steady clock. change() queues a pitch at a sample, and fill() moves the cursor through a
// buffer, taking each queued change once the cursor reaches it. After reset(), the next fill()
// places the cursor afresh.
int64_t ToneTimeline::sampleAt(Clock::time_point t) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  return static_cast<int64_t>(us) * (kRate / 1000) / 1000;
}

ToneTimeline::Clock::time_point ToneTimeline::timeOfSample(int64_t sample) {
  // Rounds up, so that sampleAt() of the result reaches the sample: sample 1 gives 21 us, since 20
  // us still falls in sample 0.
  return Clock::time_point(
      std::chrono::microseconds((sample * 1000 + kRate / 1000 - 1) / (kRate / 1000)));
}

void ToneTimeline::change(int64_t at, int hz) {
  pending_.push_back({at, std::max(hz, 0)});
  if (pending_.size() > kMostPending) pending_.pop_front();
  lastChangeAt_ = at;
}

bool ToneTimeline::mayPause() const {
  return quiet() && (!anchored_ || !sounded_ || cursor_ - silenceFrom_ >= samplesIn(kCatchUp));
}

void ToneTimeline::reset() {
  pending_.clear();
  hz_ = 0;
  phase_ = 0;
  anchored_ = false;
}

// A square wave whose phase runs on across pitch changes: one tone follows
// the other with no click of a restarted cycle.
void ToneTimeline::fill(int16_t* out, int count, int64_t nowSample) {
  // The latest start at which the buffer still ends lead_ samples before now.
  int64_t latest = nowSample - lead_ - count;
  if (!anchored_) {
    anchored_ = true;
    sounded_ = false;
    cursor_ = pending_.empty() ? latest : std::min(pending_.front().at, latest);
    silenceFrom_ = cursor_;
  } else if (hz_ == 0 && latest - cursor_ > count) {
    int64_t silenceTo = pending_.empty() ? latest : std::min(pending_.front().at, latest);
    // Stops at the first waiting change, so catching up skips silence only.
    if (silenceTo - silenceFrom_ >= samplesIn(kCatchUp)) cursor_ = std::max(cursor_, silenceTo);
  }
  // Waiting changes this jumps over are all taken at the first sample below, the last one winning.
  cursor_ = std::max(cursor_, latest - longestLag_);
  const uint64_t cycle = kRate;
  for (int i = 0; i < count; ++i) {
    while (!pending_.empty() && pending_.front().at <= cursor_ + i) {
      if (pending_.front().hz == 0 && hz_ != 0) silenceFrom_ = cursor_ + i;
      hz_ = pending_.front().hz;
      if (hz_ != 0) sounded_ = true;
      pending_.pop_front();
    }
    if (hz_ <= 0 || hz_ >= kRate / 2) {
      out[i] = 0;
      phase_ = 0;
      continue;
    }
    out[i] = phase_ < cycle / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    // At 1000 Hz the phase wraps every 48 samples: 24 high, 24 low.
    phase_ = (phase_ + static_cast<uint64_t>(hz_)) % cycle;
  }
  cursor_ += count;
}

}  // namespace pf
