// SPDX-License-Identifier: MIT
// The one door to the terminal's terminfo description: loading it (read by
// our own reader, from the folders curses searches), and its capabilities
// asked for by name. Where a capability needs what only curses does
// (padding, a parameter form the plain expansion does not take), the door
// loads libtinfo at run time and has curses make the bytes; it is the only
// code that does. It sees none of curses' headers, whose capability macros
// (lines, columns, tone, ...) clash with ordinary names.
#pragma once

#include <cstddef>
#include <string>

namespace pf::terminfo {

// The string capabilities the programs send.
enum class Str {
  audibleBell,     // bel
  carriageReturn,  // cr
  clearScreen,     // clear
  clearToEol,      // el
  clearToEos,      // ed
  cursorAddress,   // cup (row, column)
  cursorHome,      // home
  cursorDown,      // cud1
  cursorLeft,      // cub1
  cursorNormal,    // cnorm
  cursorRight,     // cuf1
  columnAddress,   // hpa
  rowAddress,      // vpa
  parmRight,       // cuf
  parmLeft,        // cub
  parmDown,        // cud
  parmUp,          // cuu
  eraseChars,      // ech
  deleteChars,     // dch
  insertChars,     // ich
  deleteLine,      // dl1
  insertLine,      // il1
  repeatChar,      // rep (character, count)
  cursorReport,    // u7: asks where the cursor stands
  exitAttributes,  // sgr0
  bold,            // bold
  reverse,         // rev
  blink,           // blink
  origPair,        // op
  origColours,     // oc
  foreground,      // setaf
  background,      // setab
  oldForeground,   // setf
  oldBackground,   // setb
  colourPair,      // scp
  initialisePair,  // initp
  count
};
enum class Flag { autoRightMargin, eatNewlineGlitch, backColourErase, count };
enum class Num { colours, pairs, noColourVideo, magicCookieGlitch, count };

// Where a capability stands in a compiled description (the standard order,
// term.h's), and its short name.
struct Place {
  size_t index;
  const char* name;
};
Place placeOf(Str cap);
Place placeOf(Flag cap);
Place placeOf(Num cap);

// Loads the description of type (TERM's when null) for the terminal on fd,
// as the current one; false when there is none (as curses has none: the
// type unset, unknown, unreadable, or of a generic or hardcopy terminal).
bool load(const char* type, int fd);
// Lets the current description go.
void unload();
bool loaded();

// Whether the current description has the string (not absent, not
// cancelled).
bool has(Str cap);
// The bytes that send it (with any padding it asks for), or nothing when
// the description lacks it or it needs curses and libtinfo cannot be
// loaded.
std::string bytes(Str cap);
// The same for a capability with parameters.
std::string bytes(Str cap, int p1, int p2 = 0);
bool flag(Flag cap);
// The number, or -1 when the description lacks it.
int number(Num cap);

// Whether a string that curses handed back (tigetstr's) is one the
// description has: curses gives a null pointer for an absent capability and
// (char*)-1 for a cancelled one.
inline bool isString(const char* cap) {
  return cap != nullptr && cap != reinterpret_cast<const char*>(-1);
}

}  // namespace pf::terminfo
