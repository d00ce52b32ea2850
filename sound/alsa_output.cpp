// SPDX-License-Identifier: MIT
#include "sound/alsa_output.h"

#include <cerrno>
#include <vector>

#include "sound/alsa_audio_library.h"
#include "sound/alsa_configuration.h"

namespace pf {

namespace {

class AlsaOutput final : public AudioOutput {
 public:
  // Takes over the open pcm, which the destructor closes. The library is held by reference and
  // must outlive the output, as the loader's tables do.
  AlsaOutput(const AlsaAudioLibrary& library, std::unique_ptr<AlsaConfiguration> configuration,
             snd_pcm_t* pcm, const AudioFormat& format, int64_t bufferSamples)
      : library_(library),
        configuration_(std::move(configuration)),
        pcm_(pcm),
        format_(format),
        bufferSamples_(bufferSamples) {}
  // What is still queued is dropped, never waited for.
  ~AlsaOutput() override {
    library_.drop(pcm_);
    library_.close(pcm_);
  }
  // A copy would close the same device a second time.
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  int64_t bufferSamples() const override { return bufferSamples_; }

  // The device may take fewer samples than offered: of 480 with 200 taken, out moves on by 200 and
  // 280 are offered next. One mono frame is one sample, so n counts both.
  bool write(const int16_t* out, int count) override {
    // Counted over the whole call, not reset by progress: the fourth error within one write gives
    // up.
    int recoveries = 0;
    while (count > 0) {
      snd_pcm_sframes_t n = library_.writei(pcm_, out, static_cast<snd_pcm_uframes_t>(count));
      if (n >= 0) {
        out += n;
        count -= static_cast<int>(n);
        continue;
      }
      // Run dry (the player was late) or suspended: start again, behind a
      // new cushion of silence.
      if (++recoveries > 3 || library_.recover(pcm_, static_cast<int>(n), 1) < 0) return false;
      // n still holds the error that was recovered from. Only an underrun gets the cushion; after
      // a suspend the samples follow directly.
      if (n == -EPIPE) {
        std::vector<int16_t> cushion(static_cast<size_t>(format_.cushionSamples), 0);
        library_.writei(pcm_, cushion.data(), cushion.size());
      }
    }
    return true;
  }

  // A dropped device accepts no samples until it is prepared again, so without the second call the
  // next write would meet an error.
  bool pause() override { return library_.drop(pcm_) >= 0 && library_.prepare(pcm_) >= 0; }

 private:
  const AlsaAudioLibrary& library_;
  // The configuration the device was opened with, where it is one of ours;
  // it goes after the device.
  std::unique_ptr<AlsaConfiguration> configuration_;
  snd_pcm_t* pcm_;
  const AudioFormat format_;
  const int64_t bufferSamples_;
};

}  // namespace

std::unique_ptr<AudioOutput> openAlsaOutput(const AudioFormat& format, const AlsaChoice& alsa,
                                            AlsaRoute route) {
  const AlsaAudioLibrary* library = loadAlsaAudioLibrary(alsa.library);
  if (library == nullptr) return nullptr;
  snd_pcm_t* pcm = nullptr;
  // Stays null on the asConfigured route, where the library uses its own configuration.
  std::unique_ptr<AlsaConfiguration> configuration;
  if (route == AlsaRoute::avoidingPulsePlugin) {
    configuration = AlsaConfiguration::read(*library);
    if (configuration == nullptr) return nullptr;
    const char* device = alsa.device;
    if (configuration->throughPulsePlugin(device)) device = "sysdefault";
    // Asked again because sysdefault may itself lead to the plugin; if the name was not changed,
    // the answer is the same as before.
    if (configuration->throughPulsePlugin(device) ||
        library->openWithConfiguration(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0,
                                       configuration->top()) < 0)
      return nullptr;
  } else if (library->open(&pcm, alsa.device, SND_PCM_STREAM_PLAYBACK, 0) < 0) {
    return nullptr;
  }
  // Resampled by the library where the device has another rate.
  auto latencyUs =
      static_cast<unsigned>(static_cast<int64_t>(format.latencySamples) * 1000000 / format.rate);
  // The latency is in microseconds: 2400 samples at 48000 a second make 50000. The product on the
  // way, 2400000000, is past a 32-bit int, hence the 64-bit step above.
  if (library->setParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         static_cast<unsigned>(format.rate), 1, latencyUs) < 0) {
    // No object owns the device yet, so it is closed by hand.
    library->close(pcm);
    return nullptr;
  }
  snd_pcm_uframes_t bufferSize = 0, periodSize = 0;
  // An unknown buffer size does not stop the sound; the output then reports 0.
  if (library->getParams(pcm, &bufferSize, &periodSize) < 0) bufferSize = 0;
  return std::make_unique<AlsaOutput>(*library, std::move(configuration), pcm, format,
                                      static_cast<int64_t>(bufferSize));
}

}  // namespace pf
