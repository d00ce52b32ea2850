// SPDX-License-Identifier: MIT
// A stand-in for ALSA's libasound, as a sound server that is slow to answer
// or never does. STAND_IN_AUDIO picks how it behaves:
//   slow-open (or unset): the device takes 300 ms to open, then works;
//   block-open: opening the device never returns;
//   block-init: setting the opened device up never returns.
// Once it blocks it writes a line to the file named by
// STAND_IN_AUDIO_BLOCKED, so that a test knows the player's thread is stuck
// in the library. Everything else is the real library's.
#include <alsa/asoundlib.h>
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
void* alsa() {
  static void* handle = ::dlopen(REAL_AUDIO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(alsa(), name));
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

int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
  return real<decltype(&snd_lib_error_set_handler)>("snd_lib_error_set_handler")(handler);
}
int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode_) {
  if (mode("block-open")) block();
  if (!mode("block-init")) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return real<decltype(&snd_pcm_open)>("snd_pcm_open")(pcm, name, stream, mode_);
}
int snd_pcm_open_lconf(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode_,
                       snd_config_t* configuration) {
  if (mode("block-open")) block();
  if (!mode("block-init")) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return real<decltype(&snd_pcm_open_lconf)>("snd_pcm_open_lconf")(pcm, name, stream, mode_,
                                                                   configuration);
}
int snd_pcm_set_params(snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access,
                       unsigned int channels, unsigned int rate, int soft_resample,
                       unsigned int latency) {
  if (mode("block-init")) block();
  return real<decltype(&snd_pcm_set_params)>("snd_pcm_set_params")(pcm, format, access, channels,
                                                                   rate, soft_resample, latency);
}
int snd_pcm_get_params(snd_pcm_t* pcm, snd_pcm_uframes_t* buffer_size,
                       snd_pcm_uframes_t* period_size) {
  return real<decltype(&snd_pcm_get_params)>("snd_pcm_get_params")(pcm, buffer_size, period_size);
}
snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) {
  return real<decltype(&snd_pcm_writei)>("snd_pcm_writei")(pcm, buffer, size);
}
int snd_pcm_recover(snd_pcm_t* pcm, int err, int silent) {
  return real<decltype(&snd_pcm_recover)>("snd_pcm_recover")(pcm, err, silent);
}
int snd_pcm_drop(snd_pcm_t* pcm) { return real<decltype(&snd_pcm_drop)>("snd_pcm_drop")(pcm); }
int snd_pcm_prepare(snd_pcm_t* pcm) {
  return real<decltype(&snd_pcm_prepare)>("snd_pcm_prepare")(pcm);
}
int snd_pcm_close(snd_pcm_t* pcm) { return real<decltype(&snd_pcm_close)>("snd_pcm_close")(pcm); }

// The configuration's functions, as they are.
#define FORWARD(name, result, params, args) \
  result name params { return real<decltype(&name)>(#name) args; }
FORWARD(snd_config_topdir, const char*, (void), ())
FORWARD(snd_config_top, int, (snd_config_t * *config), (config))
FORWARD(snd_config_load, int, (snd_config_t * config, snd_input_t* in), (config, in))
FORWARD(snd_config_delete, int, (snd_config_t * config), (config))
FORWARD(snd_config_remove, int, (snd_config_t * config), (config))
FORWARD(snd_config_search, int, (snd_config_t * config, const char* key, snd_config_t** result),
        (config, key, result))
FORWARD(snd_config_search_definition, int,
        (snd_config_t * config, const char* base, const char* key, snd_config_t** result),
        (config, base, key, result))
FORWARD(snd_config_get_string, int, (const snd_config_t* config, const char** value),
        (config, value))
FORWARD(snd_config_get_type, snd_config_type_t, (const snd_config_t* config), (config))
FORWARD(snd_config_iterator_first, snd_config_iterator_t, (const snd_config_t* node), (node))
FORWARD(snd_config_iterator_next, snd_config_iterator_t, (const snd_config_iterator_t iterator),
        (iterator))
FORWARD(snd_config_iterator_end, snd_config_iterator_t, (const snd_config_t* node), (node))
FORWARD(snd_config_iterator_entry, snd_config_t*, (const snd_config_iterator_t iterator),
        (iterator))
FORWARD(snd_input_stdio_open, int, (snd_input_t * *input, const char* file, const char* mode_),
        (input, file, mode_))
FORWARD(snd_input_close, int, (snd_input_t * input), (input))

int snd_config_hook_load(snd_config_t* root, snd_config_t* config, snd_config_t** dst,
                         snd_config_t* privateData);
int snd_config_hook_load_for_all_cards(snd_config_t* root, snd_config_t* config, snd_config_t** dst,
                                       snd_config_t* privateData);
FORWARD(snd_config_hook_load, int,
        (snd_config_t * root, snd_config_t* config, snd_config_t** dst, snd_config_t* privateData),
        (root, config, dst, privateData))
FORWARD(snd_config_hook_load_for_all_cards, int,
        (snd_config_t * root, snd_config_t* config, snd_config_t** dst, snd_config_t* privateData),
        (root, config, dst, privateData))

}  // extern "C"
