// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <charconv>
#include <cstring>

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

// Each string of the current description, looked up by name once: a
// lookup costs more than sending most sequences.
struct Strings {
  const TERMINAL* of = nullptr;
  std::array<const char*, static_cast<size_t>(Str::count)> text{};
  std::array<bool, static_cast<size_t>(Str::count)> looked{};
};
Strings strings;

const char* stringOf(Str cap) {
  if (cur_term == nullptr) return nullptr;
  if (strings.of != cur_term) strings = Strings{cur_term, {}, {}};
  size_t i = static_cast<size_t>(cap);
  if (!strings.looked[i]) {
    // tigetstr takes a writable name in older curses.
    strings.text[i] = tigetstr(const_cast<char*>(nameOf(cap)));
    strings.looked[i] = true;
  }
  return strings.text[i];
}

// Whether the text asks for padding ("$<5>"), which only tputs gives.
bool padding(const char* text, size_t length) {
  for (size_t i = 0; i + 1 < length; ++i)
    if (text[i] == '$' && text[i + 1] == '<') return true;
  return false;
}

// Where the parameter language skips to in a condition: from just after a
// %t whose test failed, past the matching %e (or to the matching %;);
// from just after a %e, past the matching %;. Null where the text ends.
const char* skipPart(const char* c, bool toElse) {
  int depth = 0;
  for (; *c != '\0'; ++c) {
    if (*c != '%' || c[1] == '\0') continue;
    char op = *++c;
    if (op == '?') {
      ++depth;
    } else if (op == ';') {
      if (depth-- == 0) return c + 1;
    } else if (op == 'e' && depth == 0 && toElse) {
      return c + 1;
    }
  }
  return nullptr;
}

// The parameters expanded without curses, for the parts of the parameter
// language that descriptions use for moves and colours: parameters and
// constants pushed, arithmetic, comparisons and logic, conditions, "%i",
// and a number printed as a decimal or a character. false for anything
// else (printf-style widths, strings, variables, termcap's forms, a
// character 0, a division by 0, an empty stack), which tiparm expands.
bool expandPlain(const char* text, int p1, int p2, std::string& out) {
  // Without "%p" curses reads the text as termcap's, whose parameters are
  // pushed for it.
  if (std::strchr(text, '%') != nullptr && std::strstr(text, "%p") == nullptr) return false;
  int params[9] = {p1, p2};
  int stack[16];
  int depth = 0;
  auto push = [&](int v) {
    if (depth == 16) return false;
    stack[depth++] = v;
    return true;
  };
  for (const char* c = text; *c != '\0';) {
    if (*c != '%') {
      out.push_back(*c++);
      continue;
    }
    char op = c[1];
    if (op == '\0') return false;
    c += 2;
    if (op == '%') {
      out.push_back('%');
    } else if (op == 'i') {
      ++params[0];
      ++params[1];
    } else if (op == 'p' && *c >= '1' && *c <= '9') {
      if (!push(params[*c++ - '1'])) return false;
    } else if (op == '{') {
      int value = 0;
      while (*c >= '0' && *c <= '9') value = value * 10 + (*c++ - '0');
      if (*c++ != '}' || !push(value)) return false;
    } else if (op == '\'' && c[0] != '\0' && c[1] == '\'') {
      if (!push(static_cast<unsigned char>(c[0]))) return false;
      c += 2;
    } else if (op == 'd' || op == 'c' || op == 't' || op == '!' || op == '~') {
      if (depth == 0) return false;
      int v = stack[--depth];
      if (op == 'd') {
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
      } else if (op == 'c') {
        if (v == 0) return false;
        out.push_back(static_cast<char>(v));
      } else if (op == 't') {
        if (v == 0 && (c = skipPart(c, true)) == nullptr) return false;
      } else {
        stack[depth++] = op == '!' ? !v : ~v;
      }
    } else if (std::strchr("+-*/m&|^=<>AO", op) != nullptr) {
      if (depth < 2) return false;
      int b = stack[--depth], a = stack[--depth];
      if ((op == '/' || op == 'm') && b == 0) return false;
      int v = op == '+'   ? a + b
              : op == '-' ? a - b
              : op == '*' ? a * b
              : op == '/' ? a / b
              : op == 'm' ? a % b
              : op == '&' ? a & b
              : op == '|' ? a | b
              : op == '^' ? a ^ b
              : op == '=' ? a == b
              : op == '<' ? a < b
              : op == '>' ? a > b
              : op == 'A' ? a && b
                          : a || b;
      stack[depth++] = v;
    } else if (op == 'e') {
      if ((c = skipPart(c, false)) == nullptr) return false;
    } else if (op != '?' && op != ';') {
      return false;
    }
  }
  return true;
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
  size_t length = std::strlen(text);
  if (!padding(text, length)) return out.assign(text, length);
  std::string* saved = sink;
  sink = &out;
  tputs(text, 1, appendToSink);
  sink = saved;
  return out;
}

}  // namespace

bool load(const char* type, int fd) {
  int found = 0;
  strings = Strings{};
  return setupterm(const_cast<char*>(type), fd, &found) == OK;
}

void unload() {
  // del_curterm makes the current description none when it is the one let go.
  if (cur_term != nullptr) del_curterm(cur_term);
  strings = Strings{};
}

bool loaded() { return cur_term != nullptr; }

bool has(Str cap) { return isString(stringOf(cap)); }

std::string bytes(Str cap) { return padded(stringOf(cap)); }

std::string bytes(Str cap, int p1, int p2) {
  const char* text = stringOf(cap);
  if (!isString(text)) return std::string();
  std::string out;
  if (expandPlain(text, p1, p2, out) && !padding(out.data(), out.size())) return out;
  return padded(tiparm(text, p1, p2));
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
