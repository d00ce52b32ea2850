// SPDX-License-Identifier: MIT
// The one door to the terminal's terminfo description: loading it, and its
// capabilities asked for by name. No other file of the terminfo side sees
// curses' headers, whose capability macros (lines, columns, tone, ...)
// clash with ordinary names. The curses fallback, which keeps curses'
// screens, is the one other owner of those headers.
#pragma once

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

// Loads the description of type (TERM's when null) for the terminal on fd,
// as the current one; false when there is none.
bool load(const char* type, int fd);
// Lets the current description go.
void unload();
bool loaded();

// Whether the current description has the string (not absent, not
// cancelled).
bool has(Str cap);
// The bytes that send it (with any padding it asks for), or nothing when
// the description lacks it.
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
