// SPDX-License-Identifier: MIT
// A function or variable of a library the terminal side loads at run time
// (dlopen): libtinfo for what only curses sends, libncursesw for the curses
// fallback.
#pragma once

#include <dlfcn.h>

namespace pf {

// Sets into to the symbol of the loaded library; false where the library
// lacks it.
template <typename T>
bool foundSymbol(void* library, const char* symbol, T& into) {
  into = reinterpret_cast<T>(::dlsym(library, symbol));
  return into != nullptr;
}

}  // namespace pf
