// SPDX-License-Identifier: MIT
#include "sound/audio_output.h"

#include <cerrno>
#include <string>

#include "sound/alsa_output.h"
#include "sound/sound_server_settings.h"
#include "sound/sound_server_stream.h"

namespace pf {

std::unique_ptr<AudioOutput> openAudioOutput(const AudioFormat& format, const AlsaChoice& alsa) {
  std::string socket = sound_server::findSocket();
  if (!socket.empty()) {
    SoundServerOpening opening = openSoundServerStream(socket, sound_server::readCookie(), format,
                                                       program_invocation_short_name);
    if (opening.answered) return std::move(opening.stream);
  }
  // No server answered: ALSA's pulse plugin can reach one only where
  // PULSE_SERVER names one on the network.
  return openAlsaOutput(format, alsa,
                        sound_server::namesNetworkServer() ? AlsaRoute::asConfigured
                                                           : AlsaRoute::avoidingPulsePlugin);
}

}  // namespace pf
