// SPDX-License-Identifier: MIT
// A stand-in for the audio library, as a sound server that is slow to
// answer or never does. STAND_IN_AUDIO picks how it behaves:
//   slow-open (or unset): the device takes 300 ms to open, then works;
//   block-open: opening the device never returns;
//   block-init: starting the audio subsystem never returns.
// Once it blocks it writes a line to the file named by
// STAND_IN_AUDIO_BLOCKED, so that a test knows the player's thread is stuck
// in the library. The other functions are SDL2's own.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// By its full path: under the library's own name this file may be the one
// a program finds first.
void* sdl() {
  static void* handle = ::dlopen(REAL_AUDIO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(sdl(), name));
}

bool mode(const char* name) {
  const char* set = std::getenv("STAND_IN_AUDIO");
  return set != nullptr && std::strcmp(set, name) == 0;
}

// Never returns: the thread stays in the library for good.
[[noreturn]] void block() {
  if (const char* file = std::getenv("STAND_IN_AUDIO_BLOCKED")) {
    if (FILE* f = std::fopen(file, "w")) {
      std::fputs("blocked\n", f);
      std::fclose(f);
    }
  }
  for (;;) ::pause();
}

}  // namespace

extern "C" {

SDL_bool SDL_SetHint(const char* name, const char* value) {
  return real<decltype(&SDL_SetHint)>("SDL_SetHint")(name, value);
}
int SDL_InitSubSystem(Uint32 flags) {
  if (mode("block-init")) block();
  return real<decltype(&SDL_InitSubSystem)>("SDL_InitSubSystem")(flags);
}
void SDL_QuitSubSystem(Uint32 flags) {
  real<decltype(&SDL_QuitSubSystem)>("SDL_QuitSubSystem")(flags);
}
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes) {
  if (mode("block-open")) block();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return real<decltype(&SDL_OpenAudioDevice)>("SDL_OpenAudioDevice")(device, iscapture, desired,
                                                                     obtained, allowed_changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
  real<decltype(&SDL_PauseAudioDevice)>("SDL_PauseAudioDevice")(dev, pause_on);
}
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
  real<decltype(&SDL_CloseAudioDevice)>("SDL_CloseAudioDevice")(dev);
}
void SDL_TLSCleanup(void) { real<decltype(&SDL_TLSCleanup)>("SDL_TLSCleanup")(); }

}  // extern "C"
