// SPDX-License-Identifier: MIT
#include "sound/alsa_audio_library.h"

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

// ALSA reports its errors through this; on a terminal they would scar the
// screen, and a silent game is the answer to all of them.
void ignoreError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

const AlsaAudioLibrary* loadAlsaAudioLibrary(const char* name) {
  static std::mutex mutex;
  // Never destroyed: a player's thread left stuck in the library at the
  // program's end may still use it while the process goes.
  static auto* loaded = new std::map<std::string, AlsaAudioLibrary>;
  std::lock_guard<std::mutex> lock(mutex);
  auto known = loaded->find(name);
  if (known != loaded->end()) return known->second.open ? &known->second : nullptr;
  AlsaAudioLibrary& lib = (*loaded)[name];
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  AlsaAudioLibrary found;
  bool complete =
      find(handle, "snd_lib_error_set_handler", found.setErrorHandler) &&
      find(handle, "snd_pcm_open", found.open) &&
      find(handle, "snd_pcm_set_params", found.setParams) &&
      find(handle, "snd_pcm_get_params", found.getParams) &&
      find(handle, "snd_pcm_writei", found.writei) &&
      find(handle, "snd_pcm_recover", found.recover) && find(handle, "snd_pcm_drop", found.drop) &&
      find(handle, "snd_pcm_prepare", found.prepare) && find(handle, "snd_pcm_close", found.close);
  if (!complete) {
    ::dlclose(handle);
    return nullptr;
  }
  found.setErrorHandler(&ignoreError);
  lib = found;
  return &lib;
}

}  // namespace pf
