// SPDX-License-Identifier: MIT
// curses itself, which the terminfo reader and door are held to: its
// description of a type loaded beside ours, what it reads of every
// standard capability, and the bytes it makes of one. Only this file's
// source sees curses' headers, whose macros clash with ordinary names.
#pragma once

#include <string>

#include "terminal/terminfo_file.h"

namespace pf::test {

// curses' description of the type (setupterm on /dev/null) as its current
// one, dropped at the end of the scope; loaded() says whether curses has
// one.
class CursesDescription {
 public:
  explicit CursesDescription(const char* type);
  ~CursesDescription();
  CursesDescription(const CursesDescription&) = delete;
  CursesDescription& operator=(const CursesDescription&) = delete;
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
  void* previous_ = nullptr;
};

// Expects every standard boolean, number and string of the reader's
// description to be what curses' current one has (tigetflag, tigetnum,
// tigetstr by the capability's name).
void expectSameAsCurses(const terminfo::CompiledDescription& ours, const std::string& what);

// What curses sends for the capability of its current description: its
// string (as term.h's names read it), through tiparm where it takes
// parameters, then tputs.
std::string cursesBytes(const char* name, int parameters, int p1, int p2);
// Whether the string is there (neither absent nor cancelled).
bool cursesHas(const char* name);
// The flag (> 0), and the number (-1 where absent or cancelled).
bool cursesFlag(const char* name);
int cursesNumber(const char* name);

// The short name of the capability at the place in the standard order, as
// curses lists them, or "" beyond its list.
std::string cursesStringName(size_t index);
std::string cursesFlagName(size_t index);
std::string cursesNumberName(size_t index);

}  // namespace pf::test
