// SPDX-License-Identifier: MIT
#include "sound/alsa_configuration.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace pf {

namespace {

// Chains of devices are short (a plug over a rate converter over the card);
// a loop in a configuration ends here.
constexpr int kDeepestChain = 8;

}  // namespace

std::unique_ptr<AlsaConfiguration> AlsaConfiguration::read(const AlsaAudioLibrary& library) {
  const char* paths = std::getenv("ALSA_CONFIG_PATH");
  std::string list = paths != nullptr && *paths != '\0'
                         ? paths
                         : std::string(library.configFolder()) + "/alsa.conf";
  snd_config_t* top = nullptr;
  if (library.configTop(&top) < 0) return nullptr;
  std::unique_ptr<AlsaConfiguration> configuration(new AlsaConfiguration(library, top));
  bool loaded = false;
  for (size_t from = 0; from <= list.size();) {
    size_t to = std::min(list.find(':', from), list.size());
    std::string path = list.substr(from, to - from);
    from = to + 1;
    snd_input_t* in = nullptr;
    if (path.empty() || library.inputOpen(&in, path.c_str(), "r") < 0) continue;
    loaded = library.configLoad(top, in) >= 0 || loaded;
    library.inputClose(in);
  }
  if (!loaded) return nullptr;
  configuration->runHooks();
  return configuration;
}

AlsaConfiguration::~AlsaConfiguration() { library_.configDelete(top_); }

// As libasound does: takes the top's hooks away and runs them in order;
// the files they load may bring hooks of their own, run in the next round.
// Only the two built-in loading hooks run. A hook whose function names a
// library (hook_func.NAME { lib ... }) is a module's, and is dropped.
void AlsaConfiguration::runHooks() {
  for (int round = 0; round < kDeepestChain; ++round) {
    snd_config_t* hooks = nullptr;
    if (library_.configSearch(top_, "@hooks", &hooks) < 0) return;
    library_.configRemove(hooks);
    for (snd_config_iterator_t i = library_.configFirst(hooks); i != library_.configEnd(hooks);
         i = library_.configNext(i)) {
      snd_config_t* hook = library_.configEntry(i);
      snd_config_t* func = nullptr;
      const char* name = nullptr;
      if (library_.configSearch(hook, "func", &func) < 0 ||
          library_.configGetString(func, &name) < 0)
        continue;
      snd_config_t* definition = nullptr;
      snd_config_t* module = nullptr;
      std::string key = std::string("hook_func.") + name;
      if (library_.configSearch(top_, key.c_str(), &definition) >= 0 &&
          library_.configSearch(definition, "lib", &module) >= 0)
        continue;
      AlsaHook run = std::strcmp(name, "load") == 0                 ? library_.hookLoad
                     : std::strcmp(name, "load_for_all_cards") == 0 ? library_.hookLoadForAllCards
                                                                    : nullptr;
      if (run == nullptr) continue;
      snd_config_t* result = nullptr;
      // A file that is missing or does not parse is passed over, as the
      // system's own configuration asks ("errors false").
      if (run(top_, hook, &result, nullptr) >= 0 && result != nullptr)
        library_.configDelete(result);
    }
    library_.configDelete(hooks);
  }
}

bool AlsaConfiguration::throughPulsePlugin(const char* device) const {
  return nameThroughPulsePlugin(device, 0);
}

bool AlsaConfiguration::nameThroughPulsePlugin(const char* name, int depth) const {
  snd_config_t* definition = nullptr;
  if (depth > kDeepestChain || library_.configSearchDefinition(top_, "pcm", name, &definition) < 0)
    return false;
  bool through = nodeThroughPulsePlugin(definition, depth);
  library_.configDelete(definition);
  return through;
}

// A device is its type, and, where it has one, its slave: a name, or a
// definition in place.
bool AlsaConfiguration::nodeThroughPulsePlugin(snd_config_t* node, int depth) const {
  snd_config_t* field = nullptr;
  const char* type = nullptr;
  if (library_.configSearch(node, "type", &field) >= 0 &&
      library_.configGetString(field, &type) >= 0 && std::strcmp(type, "pulse") == 0)
    return true;
  snd_config_t* slave = nullptr;
  if (depth >= kDeepestChain || library_.configSearch(node, "slave.pcm", &slave) < 0) return false;
  const char* name = nullptr;
  if (library_.configGetType(slave) == SND_CONFIG_TYPE_STRING &&
      library_.configGetString(slave, &name) >= 0)
    return nameThroughPulsePlugin(name, depth + 1);
  return library_.configGetType(slave) == SND_CONFIG_TYPE_COMPOUND &&
         nodeThroughPulsePlugin(slave, depth + 1);
}

}  // namespace pf
