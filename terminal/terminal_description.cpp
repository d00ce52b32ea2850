// SPDX-License-Identifier: MIT
#include "terminal/terminal_description.h"

#include <unistd.h>

#include <stdexcept>

#include "terminal/terminfo.h"
#include "terminal/terminfo_writer.h"

namespace pf {

namespace {

using terminfo::has;
using terminfo::Num;
using terminfo::Str;

// Whether the terminal sets colours by number, as curses asks of a
// terminal it draws in colour.
bool setsColours() {
  return terminfo::number(Num::colours) >= 0 && terminfo::number(Num::pairs) >= 0 &&
         ((has(Str::oldForeground) && has(Str::oldBackground)) ||
          (has(Str::foreground) && has(Str::background)) || has(Str::colourPair));
}

}  // namespace

TerminalDescription loadTerminalDescription() {
  if (!terminfo::load(nullptr, STDOUT_FILENO)) {
    throw std::runtime_error("set TERM to the terminal's type");
  }
  if (!has(Str::cursorAddress)) {
    unloadTerminalDescription();
    throw std::runtime_error("it cannot place the cursor; set TERM to the terminal's type");
  }
  TerminalDescription d;
  if (setsColours()) {
    d.depth = depthForColours(terminfo::number(Num::colours));
    // Default colours, where the terminal can reset them and its colours
    // are not defined by their RGB values alone.
    d.defaultColours = (has(Str::origPair) || has(Str::origColours)) && !has(Str::initialisePair);
  }
  d.writerSuits = TerminfoWriter::suits(d.depth);
  return d;
}

void unloadTerminalDescription() { terminfo::unload(); }

}  // namespace pf
