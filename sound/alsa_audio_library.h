// SPDX-License-Identifier: MIT
// The functions of ALSA's libasound that sound the tones, loaded at run
// time: the programs do not link the library, so starting one costs nothing
// of it, a program that plays no tone never loads it, and a system without
// it plays in silence. Besides the device's own functions, those that read
// ALSA's configuration without running its modules' hooks
// (alsa_configuration.h).
#pragma once

#include <alsa/asoundlib.h>

namespace pf {

// A hook function of ALSA's configuration (the built-in "load" and
// "load_for_all_cards"); exported by the library, declared by no header.
using AlsaHook = int (*)(snd_config_t* root, snd_config_t* config, snd_config_t** dst,
                         snd_config_t* privateData);

struct AlsaAudioLibrary {
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_open_lconf) openWithConfiguration = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_get_params) getParams = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  // The configuration.
  decltype(&snd_config_topdir) configFolder = nullptr;
  decltype(&snd_config_top) configTop = nullptr;
  decltype(&snd_config_load) configLoad = nullptr;
  decltype(&snd_config_delete) configDelete = nullptr;
  decltype(&snd_config_remove) configRemove = nullptr;
  decltype(&snd_config_search) configSearch = nullptr;
  decltype(&snd_config_search_definition) configSearchDefinition = nullptr;
  decltype(&snd_config_get_string) configGetString = nullptr;
  decltype(&snd_config_get_type) configGetType = nullptr;
  decltype(&snd_config_iterator_first) configFirst = nullptr;
  decltype(&snd_config_iterator_next) configNext = nullptr;
  decltype(&snd_config_iterator_end) configEnd = nullptr;
  decltype(&snd_config_iterator_entry) configEntry = nullptr;
  decltype(&snd_input_stdio_open) inputOpen = nullptr;
  decltype(&snd_input_close) inputClose = nullptr;
  AlsaHook hookLoad = nullptr;
  AlsaHook hookLoadForAllCards = nullptr;
};

// Loads the named library once per name and finds its functions; nullptr
// when the library or one of its functions is missing. The library stays
// loaded for the rest of the run, and what this returns stays valid even
// while the process ends.
const AlsaAudioLibrary* loadAlsaAudioLibrary(const char* name);

}  // namespace pf
