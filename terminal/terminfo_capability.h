// SPDX-License-Identifier: MIT
// Reading a string capability of the terminal description. curses gives a
// null pointer for one the description lacks and (char*)-1 for one it
// cancels (or for a name that is no string capability): every reader asks
// this one helper which of those it holds.
#pragma once

#include <string>

namespace pf {

// Whether cap (a term.h capability such as cursor_address, or what tigetstr
// returned) is a string the terminal has.
inline bool hasCapability(const char* cap) {
  return cap != nullptr && cap != reinterpret_cast<const char*>(-1);
}

// The bytes that send the capability of the description in use (with any
// padding it asks for), or nothing when the terminal lacks it.
std::string capabilityBytes(const char* cap);
// The same for a capability with parameters, such as a cursor address.
std::string capabilityBytes(const char* cap, int p1, int p2 = 0);

}  // namespace pf
