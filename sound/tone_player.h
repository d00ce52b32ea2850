// SPDX-License-Identifier: MIT
// The speaker: a square wave on the user's sound server (PulseAudio, or
// PipeWire's pulse server, spoken to by a client of our own) or, where none
// listens, on ALSA's device through libasound. The output is found, loaded
// and opened on a thread of the player's own, never on the caller's: a call
// to play() returns at once, whatever the device costs.
//
// Each pitch change is stamped with the time of the call and lands at its
// own sample, so a tone lasts as long as the calls around it say, to the
// sample, and one follows the other without a gap (the timeline of
// tone_timeline.h, kept under the player's lock). The device is open only
// while tones may sound: it opens ahead of them (expect()) or on the first
// tone, pauses while nothing sounds (nothing yet since it opened, or a
// silence of a second), and closes once a silence has lasted (linger), so
// that no thread wakes while nothing sounds. A tone asked for while the
// device is still opening is not cut short: the tones of that opening play
// as late as the opening took, each as long as asked. With no sound server,
// audio library or device, a server that refuses the stream, or the sound
// turned off, every call does nothing and the program plays on in silence;
// an output that failed or went away is tried again, on the player's
// thread, by the first tone of a sequence at least kRetryPause after the
// last try, so that a sound server that restarts is heard again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace pf {

class TonePlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // ALSA's library's run-time name (its soname).
  static constexpr const char* kAudioLibrary = "libasound.so.2";
  static constexpr int kSampleRate = 48000;
  // 480 samples are 10 ms: the player hands the device 10 ms at a time.
  static constexpr int kBufferSamples = 480;
  // The longest close() waits for the player's thread.
  static constexpr std::chrono::milliseconds kLongestClose{50};
  // The least time between two openings of an output that failed or went
  // away (a sound server that restarts, a device unplugged).
  static constexpr std::chrono::milliseconds kRetryPause{3000};

  struct Settings {
    // Off: no output is looked for, the library never loaded.
    bool sound = true;
    const char* library = kAudioLibrary;
    // The ALSA device, where no sound server listens.
    const char* device = "default";
    // How long a silence lasts before the device closes.
    std::chrono::milliseconds linger{4000};
    // How far the sound runs behind the calls: a change is known by the
    // time the player works out the samples it falls in.
    std::chrono::milliseconds lead{10};
    // The most the sound may run behind the calls (after a slow opening);
    // changes older than this collapse into the newest.
    std::chrono::milliseconds longestLag{1000};
  };

  TonePlayer() : TonePlayer(Settings{}) {}
  explicit TonePlayer(const Settings& settings);
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Turns the sound off (or on again) for the calls that follow.
  void setSound(bool on) { sound_ = on; }

  // Sounds hz hertz from the time at (by default, now) until the next call;
  // 0 is silence. Opens the device in the background when it is closed.
  void play(int hz) { play(hz, Clock::now()); }
  void play(int hz, Clock::time_point at);
  int playing() const { return hz_.load(); }
  // A tone may come soon: opens the device in the background now (loading
  // the library the first time), and keeps it open for the linger time.
  void expect();
  // Waits (at most maxMs) until the device has taken every change asked for
  // so far and a device's buffer of what follows, so that it holds the
  // silence before, say, the process stops.
  void drain(int maxMs = 200);
  // Closes the device and ends the player's thread; play() or expect()
  // starts them again. Waits at most kLongestClose: a thread stuck in the
  // audio library (a sound server that never answers) is left there, with
  // the state it uses, and the player stays silent for good.
  void close();
  // True once any player of the process has left its thread behind: the
  // process should then end with _exit, since the exit handlers might wait
  // on a lock that thread holds (runProgram does).
  static bool leftAThread();

  // The device's state, as the player's thread left it.
  bool deviceOpen() const;
  // True while the player is silent after a failure: the output did not
  // open or went away (it is tried again by the first tone of a sequence
  // kRetryPause after the last opening began), or the player's thread was
  // left stuck in the library (silence for good).
  bool failed() const;
  // Samples handed to the device since the player was made.
  uint64_t samplesPlayed() const;

 private:
  // What the player's thread shares with the callers; the thread holds it
  // too, so that a thread left behind never outlives what it uses.
  struct Core;
  bool sound_;
  std::atomic<int> hz_{0};
  std::shared_ptr<Core> core_;
};

}  // namespace pf
