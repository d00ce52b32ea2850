// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <dlfcn.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "terminal/library_symbol.h"
#include "terminal/terminfo_database.h"
#include "terminal/terminfo_file.h"

namespace pf::terminfo {

namespace {

constexpr size_t kStringCount = static_cast<size_t>(Str::count);
constexpr std::array<Place, kStringCount> kStrings = {{
    {1, "bel"},     {2, "cr"},      {5, "clear"},  {6, "el"},     {7, "ed"},    {10, "cup"},
    {12, "home"},   {11, "cud1"},   {14, "cub1"},  {16, "cnorm"}, {17, "cuf1"}, {8, "hpa"},
    {127, "vpa"},   {112, "cuf"},   {111, "cub"},  {107, "cud"},  {114, "cuu"}, {37, "ech"},
    {105, "dch"},   {108, "ich"},   {22, "dl1"},   {53, "il1"},   {121, "rep"}, {294, "u7"},
    {39, "sgr0"},   {27, "bold"},   {34, "rev"},   {26, "blink"}, {297, "op"},  {298, "oc"},
    {359, "setaf"}, {360, "setab"}, {302, "setf"}, {303, "setb"}, {301, "scp"}, {300, "initp"},
}};
constexpr std::array<Place, static_cast<size_t>(Flag::count)> kFlags = {
    {{1, "am"}, {4, "xenl"}, {28, "bce"}}};
constexpr std::array<Place, static_cast<size_t>(Num::count)> kNumbers = {
    {{13, "colors"}, {14, "pairs"}, {15, "ncv"}, {4, "xmc"}}};
// curses takes no description of a generic type of terminal nor of a
// hardcopy one, and replaces a description's command character in its
// strings with the one character CC holds.
constexpr size_t kGenericType = 6;
constexpr size_t kHardCopy = 7;
constexpr size_t kCommandCharacter = 9;

// libtinfo, loaded the first time a capability needs what curses alone
// does (padding, a parameter form the plain expansion does not take), and
// never let go: a program whose descriptions need neither never maps it.
// curses expands and pads our own text of the capability, on a terminal it
// sets up for the same type (tputs pads by its description and speed).
// That terminal is held as the opaque pointer it is, and the current one
// is learned from set_curterm (a program that names cur_term itself has
// the variable copied into it, where dlsym does not look).
struct RuntimeCurses {
  int (*setupTerm)(const char*, int, int*);
  char* (*parameters)(const char*, ...);
  int (*putString)(const char*, int, int (*)(int));
  void* (*setCurrent)(void*);
  int (*deleteTerminal)(void*);
};

// The library, or null where it cannot be loaded (tried once).
const RuntimeCurses* runtimeCurses() {
  static bool tried = false;
  static RuntimeCurses lib;
  static const RuntimeCurses* loaded = nullptr;
  if (tried) return loaded;
  tried = true;
  void* handle = ::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  if (foundSymbol(handle, "setupterm", lib.setupTerm) &&
      foundSymbol(handle, "tiparm", lib.parameters) &&
      foundSymbol(handle, "tputs", lib.putString) &&
      foundSymbol(handle, "set_curterm", lib.setCurrent) &&
      foundSymbol(handle, "del_curterm", lib.deleteTerminal)) {
    loaded = &lib;
  } else {
    ::dlclose(handle);
  }
  return loaded;
}

// The current description, the type and terminal it was loaded for, and
// curses' own of the same once one was needed.
struct Current {
  CompiledDescription description;
  std::string type;
  int fd = -1;
  bool cursesTried = false;
  void* cursesTerminal = nullptr;
};
std::optional<Current> current;

const char* stringOf(Str cap) {
  return current ? current->description.string(kStrings[static_cast<size_t>(cap)].index) : nullptr;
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
        // A character 0 (of any value whose low byte is 0) ends curses'
        // text there.
        if ((v & 0xff) == 0) return false;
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

// What curses sends for the text (tiparm with the parameters where it
// takes some, then tputs), on its own terminal set up for the same type;
// nothing where curses is not there. The terminal curses holds as its
// current one stays so.
std::string cursesBytes(const char* text, bool withParameters, int p1, int p2) {
  const RuntimeCurses* c = runtimeCurses();
  if (c == nullptr || !current) return std::string();
  // The terminal curses holds as its current one is taken out while ours
  // is set up and used, then given back.
  void* previous = c->setCurrent(nullptr);
  if (!current->cursesTried) {
    current->cursesTried = true;
    int status = 0;
    if (c->setupTerm(current->type.c_str(), current->fd, &status) == 0)
      current->cursesTerminal = c->setCurrent(nullptr);
  }
  std::string out;
  if (current->cursesTerminal != nullptr) {
    c->setCurrent(current->cursesTerminal);
    if (withParameters) text = c->parameters(text, p1, p2);
    if (text != nullptr) {
      std::string* saved = sink;
      sink = &out;
      c->putString(text, 1, appendToSink);
      sink = saved;
    }
  }
  c->setCurrent(previous);
  return out;
}

}  // namespace

Place placeOf(Str cap) { return kStrings[static_cast<size_t>(cap)]; }
Place placeOf(Flag cap) { return kFlags[static_cast<size_t>(cap)]; }
Place placeOf(Num cap) { return kNumbers[static_cast<size_t>(cap)]; }

bool load(const char* type, int fd) {
  unload();
  if (type == nullptr) type = std::getenv("TERM");
  if (type == nullptr) return false;
  std::optional<CompiledDescription> d = findDescription(type, currentEnvironment());
  if (!d || d->flag(kGenericType) || d->flag(kHardCopy)) return false;
  const char* commandCharacter = d->string(kCommandCharacter);
  const char* replacement = std::getenv("CC");
  if (commandCharacter != nullptr && replacement != nullptr && std::strlen(replacement) == 1)
    d->replaceInStrings(commandCharacter[0], replacement[0]);
  current.emplace();
  current->description = std::move(*d);
  current->type = type;
  current->fd = fd;
  return true;
}

void unload() {
  if (!current) return;
  if (current->cursesTerminal != nullptr) runtimeCurses()->deleteTerminal(current->cursesTerminal);
  current.reset();
}

bool loaded() { return current.has_value(); }

bool has(Str cap) { return stringOf(cap) != nullptr; }

std::string bytes(Str cap) {
  const char* text = stringOf(cap);
  if (text == nullptr) return std::string();
  size_t length = std::strlen(text);
  if (padding(text, length)) return cursesBytes(text, false, 0, 0);
  return std::string(text, length);
}

std::string bytes(Str cap, int p1, int p2) {
  const char* text = stringOf(cap);
  if (text == nullptr) return std::string();
  std::string out;
  if (expandPlain(text, p1, p2, out) && !padding(out.data(), out.size())) return out;
  return cursesBytes(text, true, p1, p2);
}

bool flag(Flag cap) {
  return current && current->description.flag(kFlags[static_cast<size_t>(cap)].index);
}

int number(Num cap) {
  if (!current) return -1;
  int n = current->description.number(kNumbers[static_cast<size_t>(cap)].index);
  return n < 0 ? -1 : n;
}

}  // namespace pf::terminfo
