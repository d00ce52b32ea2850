// SPDX-License-Identifier: MIT
// A flag of the game's record shown by its letter in a test's messages.
#pragma once

#include <ostream>

#include "game/state.h"

namespace pf {

inline char letterOf(Flag flag) { return static_cast<char>(flag); }

// Found by GoogleTest for every comparison of two flags.
inline void PrintTo(Flag flag, std::ostream* out) { *out << letterOf(flag); }

}  // namespace pf
