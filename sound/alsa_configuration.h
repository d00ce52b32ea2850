// SPDX-License-Identifier: MIT
// ALSA's configuration read as libasound reads it, but without running the
// hooks of external modules. The system's configuration loads its files
// through hooks (conf.d, /etc/asound.conf, ~/.asoundrc), and those files may
// add hooks of their own: PulseAudio's ALSA plugin adds one that loads
// PulseAudio's client library (and with it X11, D-Bus and codecs) to ask
// whether a server runs, and leaves runtime folders behind in /tmp and
// ~/.config. Here the configuration's own loading hooks run and a module's
// never does, so that where no sound server answered, ALSA's device is
// opened without any of PulseAudio's.
#pragma once

#include <memory>

#include "sound/alsa_audio_library.h"

namespace pf {

class AlsaConfiguration {
 public:
  // The files of ALSA_CONFIG_PATH (a list separated by colons) or else the
  // system's alsa.conf, read and their hooks run as said above; nullptr
  // when none could be read.
  static std::unique_ptr<AlsaConfiguration> read(const AlsaAudioLibrary& library);
  ~AlsaConfiguration();
  AlsaConfiguration(const AlsaConfiguration&) = delete;
  AlsaConfiguration& operator=(const AlsaConfiguration&) = delete;

  snd_config_t* top() const { return top_; }
  // Whether the playback device of that name plays through ALSA's pulse
  // plugin, itself or as the slave of another (a plug, a rate converter).
  bool throughPulsePlugin(const char* device) const;

 private:
  AlsaConfiguration(const AlsaAudioLibrary& library, snd_config_t* top)
      : library_(library), top_(top) {}
  void runHooks();
  bool nodeThroughPulsePlugin(snd_config_t* node, int depth) const;
  bool nameThroughPulsePlugin(const char* name, int depth) const;

  const AlsaAudioLibrary& library_;
  snd_config_t* top_;
};

}  // namespace pf
