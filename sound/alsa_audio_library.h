// SPDX-License-Identifier: MIT
// The few functions of ALSA's libasound that sound the tones, loaded at run
// time: the programs do not link the library, so starting one costs nothing
// of it, a program that plays no tone never loads it, and a system without
// it plays in silence. Its `default` device reaches the sound server
// (PipeWire, PulseAudio) through the server's ALSA plugin, or the sound
// card itself.
#pragma once

#include <alsa/asoundlib.h>

namespace pf {

struct AlsaAudioLibrary {
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_get_params) getParams = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
};

// Loads the named library once per name and finds its functions; nullptr
// when the library or one of its functions is missing. The library stays
// loaded for the rest of the run, and what this returns stays valid even
// while the process ends.
const AlsaAudioLibrary* loadAlsaAudioLibrary(const char* name);

}  // namespace pf
