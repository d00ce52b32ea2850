// SPDX-License-Identifier: MIT
// The tones' output on ALSA's device, through the library loaded at run
// time.
#pragma once

#include <memory>

#include "sound/audio_output.h"

namespace pf {

// The ALSA side: the library to load and the device to open.
struct AlsaChoice {
  const char* library;
  const char* device;
};

// nullptr when the library or the device does not open.
std::unique_ptr<AudioOutput> openAlsaOutput(const AudioFormat& format, const AlsaChoice& alsa);

}  // namespace pf
