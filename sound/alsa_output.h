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

// How the device is found. Where no sound server answered and none is
// named on the network, ALSA's pulse plugin could reach no server either:
// the configuration is then read without modules' hooks, and a device that
// plays through the plugin gives way to the hardware's own default
// ("sysdefault"), or to silence where that does too. Otherwise ALSA reads
// its configuration as it always does.
enum class AlsaRoute { asConfigured, avoidingPulsePlugin };

// nullptr when the library or the device does not open.
std::unique_ptr<AudioOutput> openAlsaOutput(const AudioFormat& format, const AlsaChoice& alsa,
                                            AlsaRoute route);

}  // namespace pf
