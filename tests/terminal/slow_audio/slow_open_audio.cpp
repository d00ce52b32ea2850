// A stand-in for the audio library whose device takes 300 ms to open, as a
// sound server that is slow to answer: the other functions are SDL2's own.
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace {

void* sdl() {
  static void* handle = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(sdl(), name));
}

}  // namespace

extern "C" {

SDL_bool SDL_SetHint(const char* name, const char* value) {
  return real<decltype(&SDL_SetHint)>("SDL_SetHint")(name, value);
}
int SDL_InitSubSystem(Uint32 flags) {
  return real<decltype(&SDL_InitSubSystem)>("SDL_InitSubSystem")(flags);
}
void SDL_QuitSubSystem(Uint32 flags) {
  real<decltype(&SDL_QuitSubSystem)>("SDL_QuitSubSystem")(flags);
}
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes) {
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
