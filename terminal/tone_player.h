// The speaker: a square wave on the system's audio device through SDL2,
// which is loaded and opened on a thread of the player's own, never on the
// caller's: a call to play() returns at once, whatever the device costs.
//
// Each pitch change is stamped with the time of the call and lands at its
// own sample, so a tone lasts as long as the calls around it say, to the
// sample, and one follows the other without a gap. The device is open only
// while tones may sound: it opens ahead of them (expect()) or on the first
// tone, and closes once a silence has lasted (linger), so that no thread
// wakes while nothing sounds. A tone asked for while the device is still
// opening is not cut short: the tones of that opening play as late as the
// opening took, each as long as asked. With no audio library or device,
// or with the sound turned off, every call does nothing and the program
// plays on in silence.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace pf {

struct SdlAudioLibrary;

class TonePlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // The audio library's run-time name (its soname).
  static constexpr const char* kAudioLibrary = "libSDL2-2.0.so.0";
  static constexpr int kSampleRate = 48000;
  // 480 samples are 10 ms: the device asks for the next samples every 10 ms.
  static constexpr int kBufferSamples = 480;

  struct Settings {
    // Off: the library is never loaded and the device never opened.
    bool sound = true;
    const char* library = kAudioLibrary;
    // How long a silence lasts before the device closes.
    std::chrono::milliseconds linger{4000};
    // How far the sound runs behind the calls: a change is known by the
    // time the device asks for the samples it falls in.
    std::chrono::milliseconds lead{10};
    // The most the sound may run behind the calls (after a slow opening);
    // changes older than this collapse into the newest.
    std::chrono::milliseconds longestLag{1000};
  };

  TonePlayer() : TonePlayer(Settings{}) {}
  explicit TonePlayer(const Settings& settings) : settings_(settings) {}
  ~TonePlayer() { close(); }
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Turns the sound off (or on again) for the calls that follow.
  void setSound(bool on) { settings_.sound = on; }

  // Sounds hz hertz from the time at (by default, now) until the next call;
  // 0 is silence. Opens the device in the background when it is closed.
  void play(int hz) { play(hz, Clock::now()); }
  void play(int hz, Clock::time_point at);
  int playing() const { return hz_.load(); }
  // A tone may come soon: opens the device in the background now (loading
  // the library the first time), and keeps it open for the linger time.
  void expect();
  // Waits (at most maxMs) until the device has taken every change asked for
  // so far and one buffer more, so that it has the silence before, say, the
  // process stops.
  void drain(int maxMs = 200);
  // Closes the device and ends the player's thread; play() or expect()
  // starts them again. Waits at most kLongestClose: a thread stuck in the
  // audio library is left behind, the player stays silent for good, and the
  // owner must end the process (with _exit: runProgram does) rather than
  // destroy the player under it.
  void close();
  static constexpr std::chrono::milliseconds kLongestClose{50};
  // True once any player of the process has left its thread behind.
  static bool leftAThread();

  // The device's state, as the player's thread left it.
  bool deviceOpen() const;
  // True once loading the library or opening the device has failed: the
  // player stays silent for good.
  bool failed() const;
  // Samples handed to the device since the player was made.
  uint64_t samplesPlayed() const { return samples_.load(); }

 private:
  struct Change {
    int64_t at;  // in samples of the timeline (kSampleRate per second of Clock)
    int hz;
  };
  static int64_t sampleAt(Clock::time_point t);
  static void fillThunk(void* self, uint8_t* stream, int len);
  void fill(int16_t* out, int count);
  bool quietLocked() const { return currentHz_ == 0 && pending_.empty(); }
  // Starts the player's thread if it is not running; needs mutex_.
  void wakeLocked();
  void run();
  bool openDevice();
  void closeDevice();

  Settings settings_;
  std::atomic<int> hz_{0};
  std::atomic<uint64_t> samples_{0};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::thread thread_;
  bool threadRunning_ = false;
  bool threadEnded_ = false;
  bool stop_ = false;
  bool openWanted_ = false;
  bool open_ = false;
  bool failed_ = false;
  Clock::time_point lastActivity_{};
  std::deque<Change> pending_;
  int64_t lastChangeAt_ = 0;
  // The audio thread's side: the timeline's position of the next sample,
  // whether it has been placed since the device opened, the pitch sounding
  // and the position in its wave period (in 1/kSampleRate cycles).
  int64_t cursor_ = 0;
  bool anchored_ = false;
  int currentHz_ = 0;
  uint64_t phase_ = 0;

  // The player's thread alone.
  const SdlAudioLibrary* library_ = nullptr;
  uint32_t device_ = 0;
};

}  // namespace pf
