// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <array>

namespace pf::terminfo {

namespace {

// The terminfo names, in the order of the enumerations.
constexpr std::array<const char*, static_cast<size_t>(Str::count)> kStrings = {
    "bel",  "cr",  "clear", "el",  "cup", "cud1",  "cub1",  "cnorm", "cuf1", "hpa", "vpa",  "cuf",
    "cub",  "cud", "cuu",   "ech", "dch", "ich",   "dl",    "il",    "rep",  "ind", "csr",  "sgr0",
    "bold", "rev", "blink", "op",  "oc",  "setaf", "setab", "setf",  "setb", "scp", "initp"};
constexpr std::array<const char*, static_cast<size_t>(Flag::count)> kFlags = {"am", "xenl", "bce"};
constexpr std::array<const char*, static_cast<size_t>(Num::count)> kNumbers = {"colors", "pairs",
                                                                               "ncv", "xmc"};

const char* stringOf(Str cap) {
  if (cur_term == nullptr) return nullptr;
  // tigetstr takes a writable name in older curses.
  return tigetstr(const_cast<char*>(kStrings[static_cast<size_t>(cap)]));
}

// tputs hands its bytes to a function of one character: this one appends
// them to the text being made.
std::string* sink = nullptr;
int appendToSink(int c) {
  sink->push_back(static_cast<char>(c));
  return c;
}

std::string padded(const char* text) {
  std::string out;
  if (!isString(text)) return out;
  std::string* saved = sink;
  sink = &out;
  tputs(text, 1, appendToSink);
  sink = saved;
  return out;
}

}  // namespace

bool load(const char* type, int fd) {
  int found = 0;
  return setupterm(const_cast<char*>(type), fd, &found) == OK;
}

void unload() {
  // del_curterm makes the current description none when it is the one let go.
  if (cur_term != nullptr) del_curterm(cur_term);
}

bool loaded() { return cur_term != nullptr; }

bool has(Str cap) { return isString(stringOf(cap)); }

std::string bytes(Str cap) { return padded(stringOf(cap)); }

std::string bytes(Str cap, int p1, int p2) {
  const char* text = stringOf(cap);
  return isString(text) ? padded(tiparm(text, p1, p2)) : std::string();
}

bool flag(Flag cap) {
  return cur_term != nullptr && tigetflag(const_cast<char*>(kFlags[static_cast<size_t>(cap)])) > 0;
}

int number(Num cap) {
  if (cur_term == nullptr) return -1;
  int n = tigetnum(const_cast<char*>(kNumbers[static_cast<size_t>(cap)]));
  return n < 0 ? -1 : n;
}

}  // namespace pf::terminfo
