// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <array>

namespace pf::terminfo {

namespace {

// The terminfo name of each string capability.
const char* nameOf(Str cap) {
  switch (cap) {
    case Str::audibleBell:
      return "bel";
    case Str::carriageReturn:
      return "cr";
    case Str::clearScreen:
      return "clear";
    case Str::clearToEol:
      return "el";
    case Str::clearToEos:
      return "ed";
    case Str::cursorAddress:
      return "cup";
    case Str::cursorHome:
      return "home";
    case Str::cursorDown:
      return "cud1";
    case Str::cursorLeft:
      return "cub1";
    case Str::cursorNormal:
      return "cnorm";
    case Str::cursorRight:
      return "cuf1";
    case Str::columnAddress:
      return "hpa";
    case Str::rowAddress:
      return "vpa";
    case Str::parmRight:
      return "cuf";
    case Str::parmLeft:
      return "cub";
    case Str::parmDown:
      return "cud";
    case Str::parmUp:
      return "cuu";
    case Str::eraseChars:
      return "ech";
    case Str::deleteChars:
      return "dch";
    case Str::insertChars:
      return "ich";
    case Str::deleteLine:
      return "dl1";
    case Str::insertLine:
      return "il1";
    case Str::repeatChar:
      return "rep";
    case Str::cursorReport:
      return "u7";
    case Str::exitAttributes:
      return "sgr0";
    case Str::bold:
      return "bold";
    case Str::reverse:
      return "rev";
    case Str::blink:
      return "blink";
    case Str::origPair:
      return "op";
    case Str::origColours:
      return "oc";
    case Str::foreground:
      return "setaf";
    case Str::background:
      return "setab";
    case Str::oldForeground:
      return "setf";
    case Str::oldBackground:
      return "setb";
    case Str::colourPair:
      return "scp";
    case Str::initialisePair:
      return "initp";
    case Str::count:
      break;
  }
  return "";
}
constexpr std::array<const char*, static_cast<size_t>(Flag::count)> kFlags = {"am", "xenl", "bce"};
constexpr std::array<const char*, static_cast<size_t>(Num::count)> kNumbers = {"colors", "pairs",
                                                                               "ncv", "xmc"};

const char* stringOf(Str cap) {
  if (cur_term == nullptr) return nullptr;
  // tigetstr takes a writable name in older curses.
  return tigetstr(const_cast<char*>(nameOf(cap)));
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
