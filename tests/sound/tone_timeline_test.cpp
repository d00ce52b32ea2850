// SPDX-License-Identifier: MIT
#include "sound/tone_timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {
namespace {

using std::chrono::milliseconds;
constexpr int kBuffer = 480;  // 10 ms
constexpr int64_t kLead = 480;

int64_t ms(int64_t n) { return n * ToneTimeline::kRate / 1000; }

// Drives a timeline as the player's thread does: a buffer each time the
// clock (here a number of samples, moved by hand) has passed one, every
// sample kept.
struct Drive {
  ToneTimeline timeline{milliseconds(10), milliseconds(1000)};
  std::vector<int16_t> out;
  // Fills buffers until the clock reaches `until`, taking each buffer when
  // it is due, as a punctual thread would.
  void runTo(int64_t until) {
    std::vector<int16_t> buffer(kBuffer);
    for (;;) {
      int64_t due = timeline.anchored() ? timeline.cursor() + kBuffer + kLead : until;
      if (due > until) return;
      timeline.fill(buffer.data(), kBuffer, due);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
  }
};

// Where the wave is not silent: [first, end) of the first stretch of
// sound, from sample `from` of the output.
std::pair<size_t, size_t> soundAfter(const std::vector<int16_t>& out, size_t from = 0) {
  size_t first = from;
  while (first < out.size() && out[first] == 0) ++first;
  size_t end = first;
  while (end < out.size() && out[end] != 0) ++end;
  return {first, end};
}

// Sign changes of the wave in [from, to).
int flips(const std::vector<int16_t>& out, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += (out[i] > 0) != (out[i - 1] > 0) ? 1 : 0;
  return n;
}

struct LengthCase {
  const char* name;
  int64_t askedLate;  // samples between the first change and the first fill
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class ToneTimelineLengths : public ::testing::TestWithParam<LengthCase> {};

// 100 ms of 440 Hz, 100 ms of 880 Hz and silence: each change lands at its
// own sample, whatever the buffers' edges, and however late the first
// buffer is worked out (a device slow to open): the tones then start late,
// never short.
TEST_P(ToneTimelineLengths, EachChangeLandsAtItsOwnSample) {
  const LengthCase& c = GetParam();
  Drive d;
  const int64_t start = ms(5000) + 123;  // not on a buffer's edge
  d.timeline.change(start, 440);
  d.timeline.change(start + ms(100), 880);
  d.timeline.change(start + ms(200), 0);
  d.runTo(start + c.askedLate);
  d.runTo(start + c.askedLate + ms(500));
  auto [first, end] = soundAfter(d.out);
  ASSERT_LT(end, d.out.size()) << "the tones never ended";
  EXPECT_EQ(end - first, static_cast<size_t>(ms(200)));
  // 44 periods of 440 Hz and 88 of 880 Hz, two sign changes each.
  EXPECT_NEAR(flips(d.out, first, first + ms(100)), 88, 1);
  EXPECT_NEAR(flips(d.out, first + ms(100), end), 176, 1);
  EXPECT_TRUE(d.timeline.quiet());
}

INSTANTIATE_TEST_SUITE_P(ToneTimeline, ToneTimelineLengths,
                         ::testing::Values(LengthCase{"OpenAhead", 0},
                                           LengthCase{"OpenedLate", ms(300)},
                                           LengthCase{"OpenedAfterTheTones", ms(700)}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Changes more than the longest lag behind the clock collapse into the
// newest: after an opening of three seconds, a tone that ended long ago is
// not played at all.
TEST(ToneTimeline, ChangesOlderThanTheLongestLagAreNotPlayed) {
  Drive d;
  d.timeline.change(ms(1000), 440);
  d.timeline.change(ms(1100), 0);
  d.runTo(ms(4000));
  EXPECT_EQ(soundAfter(d.out).first, d.out.size()) << "a tone of three seconds ago sounded";
}

// A silence of a second while the sound runs behind the clock lets it catch
// up: the next tone sounds lead behind its call, not as late as the first.
TEST(ToneTimeline, ALastingSilenceCatchesUpWithTheClock) {
  Drive d;
  d.timeline.change(ms(1000), 440);
  d.timeline.change(ms(1100), 0);
  d.runTo(ms(1400));  // opened 400 ms late: the tone sounds 400 ms late
  auto late = soundAfter(d.out);
  int64_t outStart = d.timeline.cursor() - static_cast<int64_t>(d.out.size());
  EXPECT_NEAR(outStart + static_cast<int64_t>(late.first), ms(1000), 1);
  d.runTo(ms(3000));
  d.timeline.change(ms(3000), 440);
  d.timeline.change(ms(3100), 0);
  size_t before = d.out.size();
  d.runTo(ms(3400));
  auto next = soundAfter(d.out, before);
  ASSERT_LT(next.first, d.out.size());
  EXPECT_EQ(next.second - next.first, static_cast<size_t>(ms(100)));
  // Where the second tone was placed on the timeline: at its own time.
  int64_t placed = d.timeline.cursor() - static_cast<int64_t>(d.out.size() - next.first);
  EXPECT_EQ(placed, ms(3000));
}

// The device may pause while nothing has sounded since it started, and
// after tones only once their silence has lasted a second of the timeline.
TEST(ToneTimeline, MayPauseBeforeTheFirstToneAndAfterASecondOfSilence) {
  Drive d;
  EXPECT_TRUE(d.timeline.mayPause());
  d.runTo(ms(100));
  EXPECT_TRUE(d.timeline.mayPause()) << "nothing has sounded yet";
  d.timeline.change(ms(100), 440);
  EXPECT_FALSE(d.timeline.mayPause()) << "a tone is on its way";
  d.timeline.change(ms(200), 0);
  d.runTo(ms(300));
  EXPECT_TRUE(d.timeline.quiet());
  EXPECT_FALSE(d.timeline.mayPause()) << "the silence has just begun";
  d.runTo(ms(1300));
  EXPECT_TRUE(d.timeline.mayPause());
  d.timeline.restart();
  EXPECT_TRUE(d.timeline.mayPause()) << "a restarted device has sounded nothing";
}

// A change that cannot be taken (the device hangs) is kept up to a bound:
// past it the oldest go, and the newest is still there.
TEST(ToneTimeline, KeepsTheNewestChangesUpToItsBound) {
  ToneTimeline timeline(milliseconds(10), milliseconds(100000));
  for (size_t i = 0; i < ToneTimeline::kMostPending + 10; ++i)
    timeline.change(static_cast<int64_t>(i) * kBuffer, i % 2 == 0 ? 440 : 0);
  EXPECT_EQ(timeline.lastChangeAt(),
            static_cast<int64_t>(ToneTimeline::kMostPending + 9) * kBuffer);
  std::vector<int16_t> buffer(kBuffer);
  // The first buffer starts at the oldest change kept, the eleventh (440 Hz).
  timeline.fill(buffer.data(), kBuffer, 100000 * 48);
  EXPECT_EQ(timeline.cursor(), 11 * kBuffer);
  EXPECT_EQ(timeline.playing(), 440);
}

// Pitches at or above half the rate (which no wave of these samples can
// show) and negative ones are silence.
TEST(ToneTimeline, PitchesItCannotPlayAreSilence) {
  for (int hz : {-5, ToneTimeline::kRate / 2, 30000}) {
    Drive d;
    d.timeline.change(ms(100), hz);
    d.timeline.change(ms(200), 0);
    d.runTo(ms(400));
    EXPECT_EQ(soundAfter(d.out).first, d.out.size()) << hz << " Hz sounded";
  }
}

}  // namespace
}  // namespace pf
