#include "terminal/tone_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/simulated_platform.h"
#include "console/tones.h"

namespace pf {
namespace {

// The simulated platform's keys, with its clock and pauses on the audio
// device's own clock (the samples it has taken), and its tones sent to a
// TonePlayer. A pause ends with the device held, until the next tone change
// or pause, so the recording shows each tone exactly as long as the program
// asked for, to the device's 10 ms buffer, however busy the machine is.
class AudioClockPlatform : public SimulatedPlatform {
 public:
  explicit AudioClockPlatform(TonePlayer& player) : player_(player) {}
  ~AudioClockPlatform() override { letGo(); }
  uint64_t nowMs() override { return player_.samplesPlayed() * 1000 / TonePlayer::kSampleRate; }
  void sleepUntil(uint64_t deadlineMs) override {
    letGo();
    for (;;) {
      player_.hold();
      if (nowMs() >= deadlineMs) break;
      player_.release();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held_ = true;
  }
  void tone(int hz) override {
    player_.play(hz);
    letGo();
  }
  void letGo() {
    if (held_) player_.release();
    held_ = false;
  }

 private:
  TonePlayer& player_;
  bool held_ = false;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A stretch of the recording: a tone of hz hertz (0: silence) and its length.
struct Stretch {
  double hz = 0;
  double ms = 0;
};

constexpr double kRate = TonePlayer::kSampleRate;

// Splits a recording into stretches of silence and of steady pitch, the
// pitch measured from the spacing of the wave's sign changes.
std::vector<Stretch> stretches(const std::vector<int16_t>& samples) {
  std::vector<Stretch> out;
  size_t i = 0;
  while (i < samples.size()) {
    size_t start = i;
    if (samples[i] == 0) {
      while (i < samples.size() && samples[i] == 0) ++i;
      out.push_back({0, (i - start) * 1000.0 / kRate});
      continue;
    }
    // Half-periods: runs of one sign.
    std::vector<size_t> runs;
    while (i < samples.size() && samples[i] != 0) {
      size_t runStart = i;
      bool positive = samples[i] > 0;
      while (i < samples.size() && samples[i] != 0 && (samples[i] > 0) == positive) ++i;
      runs.push_back(i - runStart);
    }
    // Group runs of about the same length; a run that differs by more than
    // 1.5 samples from its group's mean starts a new pitch.
    size_t g = 0;
    while (g < runs.size()) {
      double sum = 0;
      size_t n = 0, k = g;
      while (k < runs.size() && (n < 2 || std::abs(runs[k] - sum / n) <= 1.5)) {
        sum += runs[k];
        ++n;
        ++k;
      }
      double hz = kRate / (2 * sum / n);
      if (!out.empty() && out.back().hz > 0 && std::abs(out.back().hz - hz) < hz * 0.01) {
        out.back().ms += sum * 1000.0 / kRate;  // a stray run in the middle of a tone
      } else if (n >= 3) {
        out.push_back({hz, sum * 1000.0 / kRate});
      } else if (!out.empty()) {
        out.back().ms += sum * 1000.0 / kRate;  // the mixed run at a pitch change
      }
      g = k;
    }
  }
  return out;
}

std::string describe(const std::vector<Stretch>& found) {
  std::string text;
  for (const Stretch& s : found) {
    text += std::to_string(static_cast<int>(std::lround(s.hz))) + " Hz " +
            std::to_string(static_cast<int>(std::lround(s.ms))) + " ms; ";
  }
  return text;
}

TEST(TonePlayer, RecordsTheToneSequencesWithoutGaps) {
  std::string file = ::testing::TempDir() + "tones-" + std::to_string(::getpid()) + ".raw";
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file);
    TonePlayer player;
    ASSERT_TRUE(player.open()) << "the disk audio driver did not open";
    AudioClockPlatform platform(player);
    Console con(platform);
    con.delayMs(100);
    toneError(con);
    con.delayMs(200);
    toneCorrect(con);
    con.delayMs(100);
    platform.letGo();
    player.close();
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);

  std::vector<Stretch> found = stretches(samples);
  // Leading and trailing silence aside, the recording is the sequence.
  while (!found.empty() && found.front().hz == 0) found.erase(found.begin());
  while (!found.empty() && found.back().hz == 0) found.pop_back();
  const Stretch expected[] = {{861, 50},  {767, 50}, {683, 50}, {645, 50},
                              {512, 300}, {0, 200},  {988, 100}};
  ASSERT_EQ(found.size(), std::size(expected)) << describe(found);
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(found[i].hz, expected[i].hz, expected[i].hz * 0.01) << i << ": " << describe(found);
    // A pitch change lands at the start of the device's next 10 ms buffer.
    EXPECT_NEAR(found[i].ms, expected[i].ms, 10) << i << ": " << describe(found);
  }
  double errorLength = 0;
  for (size_t i = 0; i < 5; ++i) errorLength += found[i].ms;
  EXPECT_NEAR(errorLength, 500, 10) << "the falling tones follow each other with no gap";
}

TEST(TonePlayer, DrainWaitsForTheDeviceToTakeTwoBuffers) {
  std::string file = ::testing::TempDir() + "drain-" + std::to_string(::getpid()) + ".raw";
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file);
    TonePlayer player;
    ASSERT_TRUE(player.open());
    uint64_t before = player.samplesPlayed();
    player.drain(1000);
    EXPECT_GE(player.samplesPlayed(), before + 2 * TonePlayer::kBufferSamples);
  }
  std::remove(file.c_str());
}

TEST(TonePlayer, WithoutADevicePlaysOnSilently) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  TonePlayer player;
  EXPECT_FALSE(player.open());
  EXPECT_FALSE(player.available());
  player.play(440);
  EXPECT_EQ(player.playing(), 440);
  player.play(0);
  player.drain();  // returns at once
  EXPECT_EQ(player.samplesPlayed(), 0u);
  player.close();
}

}  // namespace
}  // namespace pf
