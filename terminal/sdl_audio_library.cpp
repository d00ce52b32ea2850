/*
 * Resolves SDL2's audio functions with dlopen and dlsym and keeps the outcome, good or bad, under
 * the library's name. A repeated call for a name therefore answers from the map and never tries
 * the load again. One mutex covers lookup and load together, so threads asking at once wait for
 * each other.
 */
#include "terminal/sdl_audio_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace pf {

namespace {

template <typename F>
bool find(void* handle, const char* symbol, F& into) {
  into = reinterpret_cast<F>(::dlsym(handle, symbol));
  return into != nullptr;
}

}  // namespace

const SdlAudioLibrary* loadSdlAudioLibrary(const char* name) {
  static std::mutex mutex;
  static std::map<std::string, SdlAudioLibrary> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  auto known = loaded.find(name);
  if (known != loaded.end()) return known->second.openAudioDevice ? &known->second : nullptr;
  // The entry goes in before the load, still empty: on failure its null openAudioDevice is what
  // tells later calls that this name failed.
  SdlAudioLibrary& lib = loaded[name];
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  SdlAudioLibrary found;
  bool complete = find(handle, "SDL_SetHint", found.setHint) &&
                  find(handle, "SDL_InitSubSystem", found.initSubSystem) &&
                  find(handle, "SDL_QuitSubSystem", found.quitSubSystem) &&
                  find(handle, "SDL_OpenAudioDevice", found.openAudioDevice) &&
                  find(handle, "SDL_PauseAudioDevice", found.pauseAudioDevice) &&
                  find(handle, "SDL_CloseAudioDevice", found.closeAudioDevice);
  // Looked up outside the chain above, so its absence leaves the library usable.
  find(handle, "SDL_TLSCleanup", found.threadCleanup);
  if (!complete) {
    ::dlclose(handle);
    return nullptr;
  }
  lib = found;
  return &lib;
}

}  // namespace pf
