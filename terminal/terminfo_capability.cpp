// SPDX-License-Identifier: MIT
#include "terminal/terminfo_capability.h"

#include <curses.h>
#include <term.h>
// term.h names every terminal capability as a macro; these clash.
#undef tone
#undef lines
#undef columns

namespace pf {

namespace {

// tputs hands its bytes to a function of one character: this one appends
// them to the text being made.
std::string* sink = nullptr;
int appendToSink(int c) {
  sink->push_back(static_cast<char>(c));
  return c;
}

}  // namespace

std::string capabilityBytes(const char* cap) {
  std::string out;
  if (!hasCapability(cap)) return out;
  std::string* saved = sink;
  sink = &out;
  tputs(cap, 1, appendToSink);
  sink = saved;
  return out;
}

std::string capabilityBytes(const char* cap, int p1, int p2) {
  return hasCapability(cap) ? capabilityBytes(tiparm(cap, p1, p2)) : std::string();
}

}  // namespace pf
