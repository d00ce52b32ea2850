// SPDX-License-Identifier: MIT
#include "curses_oracle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Curses last: its macros (lines, columns, ...) clash with ordinary names.
#include <curses.h>
#include <term.h>

// curses itself loses the copy of the folder an empty entry of
// TERMINFO_DIRS stands for when the variable changes between two searches;
// the leak checker is told it is curses' own.
extern "C" const char* __lsan_default_suppressions() { return "leak:_nc_first_db\n"; }

namespace pf::test {

namespace {

std::string* collected = nullptr;
int collect(int c) {
  collected->push_back(static_cast<char>(c));
  return c;
}

bool absent(const char* text) { return text == nullptr || text == reinterpret_cast<char*>(-1); }

}  // namespace

CursesDescription::CursesDescription(const char* type) {
  previous_ = cur_term;
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int status = 0;
  loaded_ = setupterm(type, devNull, &status) == OK;
  ::close(devNull);
  // A description curses refuses (of a generic or hardcopy terminal) may
  // still have been made the current one.
  if (!loaded_) {
    if (cur_term != previous_) del_curterm(cur_term);
    set_curterm(static_cast<TERMINAL*>(previous_));
  }
}

CursesDescription::~CursesDescription() {
  if (loaded_) del_curterm(cur_term);
  set_curterm(static_cast<TERMINAL*>(previous_));
}

void expectSameAsCurses(const terminfo::CompiledDescription& ours, const std::string& what) {
  for (size_t i = 0; boolnames[i] != nullptr; ++i)
    EXPECT_EQ(ours.flag(i), tigetflag(boolnames[i]) == 1) << what << ": " << boolnames[i];
  for (size_t i = 0; numnames[i] != nullptr; ++i) {
    // setupterm gives the columns and lines of the terminal, or defaults,
    // where the description has none.
    if (std::strcmp(numnames[i], "cols") == 0 || std::strcmp(numnames[i], "lines") == 0) continue;
    // curses gives -1 for any number it holds no value for.
    EXPECT_EQ(std::max(ours.number(i), -1), tigetnum(numnames[i])) << what << ": " << numnames[i];
  }
  // A cancelled string curses gives as an absent one.
  for (size_t i = 0; strnames[i] != nullptr; ++i) {
    const char* theirs = tigetstr(strnames[i]);
    const char* mine = ours.string(i);
    if (absent(theirs) || mine == nullptr) {
      EXPECT_EQ(mine == nullptr, absent(theirs)) << what << ": " << strnames[i];
    } else {
      EXPECT_STREQ(mine, theirs) << what << ": " << strnames[i];
    }
  }
}

std::string cursesBytes(const char* name, int parameters, int p1, int p2) {
  // The text as term.h's names read it (tigetstr reads a second copy, in
  // which curses does not replace the command character).
  const char* text = nullptr;
  for (size_t i = 0; cur_term != nullptr && strnames[i] != nullptr; ++i)
    if (std::strcmp(strnames[i], name) == 0) text = CUR Strings[i];
  std::string out;
  if (absent(text)) return out;
  if (parameters > 0) text = tiparm(text, p1, p2);
  if (text == nullptr) return out;
  collected = &out;
  tputs(text, 1, collect);
  collected = nullptr;
  return out;
}

bool cursesHas(const char* name) { return !absent(tigetstr(name)); }
bool cursesFlag(const char* name) { return tigetflag(name) > 0; }
int cursesNumber(const char* name) { return std::max(tigetnum(name), -1); }

namespace {
std::string nameIn(NCURSES_CONST char* const* names, size_t index) {
  for (size_t i = 0; names[i] != nullptr; ++i)
    if (i == index) return names[i];
  return "";
}
}  // namespace

std::string cursesStringName(size_t index) { return nameIn(strnames, index); }
std::string cursesFlagName(size_t index) { return nameIn(boolnames, index); }
std::string cursesNumberName(size_t index) { return nameIn(numnames, index); }

}  // namespace pf::test
