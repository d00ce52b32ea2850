// SPDX-License-Identifier: MIT
// The tones' output on ALSA's device (its `default` is the sound card, or a
// sound server through its ALSA plugin), through the library loaded at run
// time.
#pragma once

#include <memory>

#include "terminal/audio_output.h"

namespace pf {

// nullptr when the library or the device does not open.
std::unique_ptr<AudioOutput> openAlsaOutput(const AudioFormat& format, const AlsaChoice& alsa);

}  // namespace pf
