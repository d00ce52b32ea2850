// SPDX-License-Identifier: MIT
#include "sound/alsa_audio_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace pf {

namespace {

// Looks up one symbol and stores it in a field of the table. F is deduced from the field, so the
// type declared there decides how the function is called; dlsym checks only the name. A missing
// symbol leaves the field null and returns false.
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
  // Held through the search, the load and the insertion, so that two threads asking for the same
  // name cannot both load it.
  std::lock_guard<std::mutex> lock(mutex);
  auto known = loaded->find(name);
  // A null open marks a name whose load failed before; it is answered without another try.
  if (known != loaded->end()) return known->second.open ? &known->second : nullptr;
  // The entry goes in before the load, with every pointer null, so each failing return below
  // leaves the failure on record. A map's elements stay in place as others are added, so pointers
  // handed out earlier remain valid.
  AlsaAudioLibrary& lib = (*loaded)[name];
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a call, and
  // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  // Filled apart from the map's entry: were open found and a later function missing, the entry's
  // open would still be null and read as failed.
  AlsaAudioLibrary found;
  bool complete = find(handle, "snd_lib_error_set_handler", found.setErrorHandler) &&
                  find(handle, "snd_pcm_open", found.open) &&
                  find(handle, "snd_pcm_open_lconf", found.openWithConfiguration) &&
                  find(handle, "snd_pcm_set_params", found.setParams) &&
                  find(handle, "snd_pcm_get_params", found.getParams) &&
                  find(handle, "snd_pcm_writei", found.writei) &&
                  find(handle, "snd_pcm_recover", found.recover) &&
                  find(handle, "snd_pcm_drop", found.drop) &&
                  find(handle, "snd_pcm_prepare", found.prepare) &&
                  find(handle, "snd_pcm_close", found.close) &&
                  find(handle, "snd_config_topdir", found.configFolder) &&
                  find(handle, "snd_config_top", found.configTop) &&
                  find(handle, "snd_config_load", found.configLoad) &&
                  find(handle, "snd_config_delete", found.configDelete) &&
                  find(handle, "snd_config_remove", found.configRemove) &&
                  find(handle, "snd_config_search", found.configSearch) &&
                  find(handle, "snd_config_search_definition", found.configSearchDefinition) &&
                  find(handle, "snd_config_get_string", found.configGetString) &&
                  find(handle, "snd_config_get_type", found.configGetType) &&
                  find(handle, "snd_config_iterator_first", found.configFirst) &&
                  find(handle, "snd_config_iterator_next", found.configNext) &&
                  find(handle, "snd_config_iterator_end", found.configEnd) &&
                  find(handle, "snd_config_iterator_entry", found.configEntry) &&
                  find(handle, "snd_input_stdio_open", found.inputOpen) &&
                  find(handle, "snd_input_close", found.inputClose) &&
                  find(handle, "snd_config_hook_load", found.hookLoad) &&
                  find(handle, "snd_config_hook_load_for_all_cards", found.hookLoadForAllCards);
  if (!complete) {
    ::dlclose(handle);
    return nullptr;
  }
  // Set before the table is handed out, so it is in force for the callers' first calls.
  found.setErrorHandler(&ignoreError);
  lib = found;
  return &lib;
}

}  // namespace pf
