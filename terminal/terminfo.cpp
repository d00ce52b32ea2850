// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <charconv>
#include <cstring>

namespace pf::terminfo {

namespace {

// Each string capability of the current description, read where the
// description keeps it (term.h names each one's place): looking one up by
// name costs more than sending most sequences.
const char* stringIn(Str cap) {
  switch (cap) {
    case Str::audibleBell:
      return bell;
    case Str::carriageReturn:
      return carriage_return;
    case Str::clearScreen:
      return clear_screen;
    case Str::clearToEol:
      return clr_eol;
    case Str::clearToEos:
      return clr_eos;
    case Str::cursorAddress:
      return cursor_address;
    case Str::cursorHome:
      return cursor_home;
    case Str::cursorDown:
      return cursor_down;
    case Str::cursorLeft:
      return cursor_left;
    case Str::cursorNormal:
      return cursor_normal;
    case Str::cursorRight:
      return cursor_right;
    case Str::columnAddress:
      return column_address;
    case Str::rowAddress:
      return row_address;
    case Str::parmRight:
      return parm_right_cursor;
    case Str::parmLeft:
      return parm_left_cursor;
    case Str::parmDown:
      return parm_down_cursor;
    case Str::parmUp:
      return parm_up_cursor;
    case Str::eraseChars:
      return erase_chars;
    case Str::deleteChars:
      return parm_dch;
    case Str::insertChars:
      return parm_ich;
    case Str::deleteLine:
      return delete_line;
    case Str::insertLine:
      return insert_line;
    case Str::repeatChar:
      return repeat_char;
    case Str::cursorReport:
      return user7;
    case Str::exitAttributes:
      return exit_attribute_mode;
    case Str::bold:
      return enter_bold_mode;
    case Str::reverse:
      return enter_reverse_mode;
    case Str::blink:
      return enter_blink_mode;
    case Str::origPair:
      return orig_pair;
    case Str::origColours:
      return orig_colors;
    case Str::foreground:
      return set_a_foreground;
    case Str::background:
      return set_a_background;
    case Str::oldForeground:
      return set_foreground;
    case Str::oldBackground:
      return set_background;
    case Str::colourPair:
      return set_color_pair;
    case Str::initialisePair:
      return initialize_pair;
    case Str::count:
      break;
  }
  return nullptr;
}
// The numbers' names, for the values that the description's own table
// holds only up to 32767 (the pairs of a 256-colour terminal, 65536).
constexpr std::array<const char*, static_cast<size_t>(Num::count)> kNumbers = {"colors", "pairs",
                                                                               "ncv", "xmc"};

const char* stringOf(Str cap) { return cur_term != nullptr ? stringIn(cap) : nullptr; }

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
  if (!isString(text)) return std::string();
  std::string out;
  if (expandPlain(text, p1, p2, out) && !padding(out.data(), out.size())) return out;
  return padded(tiparm(text, p1, p2));
}

bool flag(Flag cap) {
  if (cur_term == nullptr) return false;
  return (cap == Flag::autoRightMargin    ? auto_right_margin
          : cap == Flag::eatNewlineGlitch ? eat_newline_glitch
                                          : back_color_erase) > 0;
}

int number(Num cap) {
  if (cur_term == nullptr) return -1;
  int n = cap == Num::colours         ? max_colors
          : cap == Num::pairs         ? max_pairs
          : cap == Num::noColourVideo ? no_color_video
                                      : magic_cookie_glitch;
  // The table's largest value may stand for a larger one, which only the
  // lookup by name gives.
  if (n == 32767) n = tigetnum(const_cast<char*>(kNumbers[static_cast<size_t>(cap)]));
  return n < 0 ? -1 : n;
}

}  // namespace pf::terminfo
