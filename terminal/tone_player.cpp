#include "terminal/tone_player.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace pf {

namespace {

constexpr int16_t kAmplitude = 6000;  // about a fifth of full scale

// Points standard error at /dev/null for its lifetime.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

bool TonePlayer::open() {
  if (device_ != 0) return true;
  QuietStderr quiet;
  // The program handles its own signals; SDL would otherwise take SIGINT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &TonePlayer::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void TonePlayer::close() {
  if (device_ == 0) return;
  QuietStderr quiet;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TonePlayer::drain(int maxMs) {
  if (device_ == 0) return;
  uint64_t until = samples_.load() + 2 * kBufferSamples;
  for (int waited = 0; waited < maxMs && samples_.load() < until; ++waited) SDL_Delay(1);
}

void TonePlayer::hold() {
  if (device_ != 0) SDL_LockAudioDevice(device_);
}

void TonePlayer::release() {
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

// A square wave whose phase runs on across pitch changes, so one tone
// follows the other with no gap and no click of a restarted cycle.
void TonePlayer::fill(void* self, uint8_t* stream, int len) {
  auto* player = static_cast<TonePlayer*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  int count = len / static_cast<int>(sizeof(int16_t));
  uint64_t hz = static_cast<uint64_t>(player->hz_.load());
  player->samples_.fetch_add(static_cast<uint64_t>(count));
  if (hz == 0 || hz >= kSampleRate / 2) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    player->phase_ = 0;
    return;
  }
  // phase_ counts in 1/kSampleRate cycles: each sample adds hz of them.
  uint64_t cycle = kSampleRate;
  uint64_t phase = player->phase_ % cycle;
  for (int i = 0; i < count; ++i) {
    out[i] = phase < cycle / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase = (phase + hz) % cycle;
  }
  player->phase_ = phase;
}

}  // namespace pf
