// SPDX-License-Identifier: MIT
// Where the tones go: a playback stream of the user's sound server
// (PulseAudio, or PipeWire's pulse server), spoken to over its socket by a
// client of our own, or, where no server listens, ALSA's device. Both take
// 16-bit mono samples at the player's rate, blocking until they have room,
// and both start playing once a cushion of samples is queued.
#pragma once

#include <cstdint>
#include <memory>

namespace pf {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;  // closes it; what is queued is dropped
  // Samples the output holds ahead of what sounds, at most.
  virtual int64_t bufferSamples() const = 0;
  // Hands it count samples, waiting while it is full; false once it is gone.
  virtual bool write(const int16_t* samples, int count) = 0;
  // Drops what is queued and stops where it stands, waking no thread; the
  // next write starts it again. False once it is gone.
  virtual bool pause() = 0;
};

struct AudioFormat {
  int rate;            // samples per second
  int latencySamples;  // what the output is asked to hold
  int cushionSamples;  // queued before it starts, and again after it runs dry
  int chunkSamples;    // what the player hands it at a time
};

struct AlsaChoice;

// The sound server's stream when a server listens, else ALSA's device (by
// way of its pulse plugin only where PULSE_SERVER names a server on the
// network); nullptr when the one chosen does not open (a server that
// refuses, or a socket of another user's, is not passed over for ALSA: its
// user's sound goes through it).
std::unique_ptr<AudioOutput> openAudioOutput(const AudioFormat& format, const AlsaChoice& alsa);

}  // namespace pf
