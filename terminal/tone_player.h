// The speaker: a square wave on the system's audio device through SDL2.
// The pitch changes at the next sample, without a gap; with no audio device
// every call does nothing and the program plays on in silence.
#pragma once

#include <atomic>
#include <cstdint>

namespace pf {

class TonePlayer {
 public:
  static constexpr int kSampleRate = 48000;
  // 480 samples are 10 ms: the device asks for the next samples every
  // 10 ms, so a pitch change is heard within that time.
  static constexpr int kBufferSamples = 480;

  TonePlayer() = default;
  ~TonePlayer() { close(); }
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Opens the audio device, with standard error silenced meanwhile (audio
  // back ends write there, and on a terminal that scars the screen). False
  // when there is no device.
  bool open();
  void close();
  bool available() const { return device_ != 0; }

  // Sounds hz hertz until the next call; 0 is silence.
  void play(int hz) { hz_.store(hz < 0 ? 0 : hz); }
  int playing() const { return hz_.load(); }
  // Waits (at most maxMs) until the device has taken two more buffers, so
  // that what it plays next is what play() last asked for.
  void drain(int maxMs = 50);
  // Keeps the device from taking samples until release(), so that a change
  // made meanwhile lands exactly where the device stands (for exact timing
  // in tests and measurements).
  void hold();
  void release();
  // Samples handed to the device since it opened: the audio's own clock.
  uint64_t samplesPlayed() const { return samples_.load(); }

 private:
  static void fill(void* self, uint8_t* stream, int len);

  uint32_t device_ = 0;
  std::atomic<int> hz_{0};
  std::atomic<uint64_t> samples_{0};
  // Position in the current wave period, in units of 1/kSampleRate of a
  // cycle times hz (kept by the audio thread only).
  uint64_t phase_ = 0;
};

}  // namespace pf
