// The audio functions of SDL2, loaded at run time: the programs do not link
// the library, so starting one costs nothing of it, a program that plays no
// tone never loads it, and a system without it plays in silence.
#pragma once

#include <SDL.h>

namespace pf {

struct SdlAudioLibrary {
  decltype(&SDL_SetHint) setHint = nullptr;
  decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
  // Frees what SDL keeps for the calling thread (its error message); absent
  // before SDL 2.0.16.
  decltype(&SDL_TLSCleanup) threadCleanup = nullptr;
};

// Loads the named library once per name and finds its functions; nullptr
// when the library or one of its functions is missing. The library stays
// loaded for the rest of the run (SDL keeps state of its own).
const SdlAudioLibrary* loadSdlAudioLibrary(const char* name);

}  // namespace pf
