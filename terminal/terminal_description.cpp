// SPDX-License-Identifier: MIT
#include "terminal/terminal_description.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>
// term.h names every terminal capability as a macro; these clash.
#undef tone
#undef lines
#undef columns

#include <stdexcept>

#include "terminal/terminfo_capability.h"
#include "terminal/terminfo_writer.h"

namespace pf {

namespace {

// Whether the terminal sets colours by number, as curses asks of a
// terminal it draws in colour.
bool setsColours() {
  return tigetnum("colors") >= 0 && tigetnum("pairs") >= 0 &&
         ((hasCapability(set_foreground) && hasCapability(set_background)) ||
          (hasCapability(set_a_foreground) && hasCapability(set_a_background)) ||
          hasCapability(set_color_pair));
}

}  // namespace

TerminalDescription loadTerminalDescription() {
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) {
    throw std::runtime_error("set TERM to the terminal's type");
  }
  if (!hasCapability(cursor_address)) {
    unloadTerminalDescription();
    throw std::runtime_error("it cannot place the cursor; set TERM to the terminal's type");
  }
  TerminalDescription d;
  if (setsColours()) {
    d.depth = depthForColours(tigetnum("colors"));
    // Default colours, where the terminal can reset them and its colours
    // are not defined by their RGB values alone.
    d.defaultColours =
        (hasCapability(orig_pair) || hasCapability(orig_colors)) && !hasCapability(initialize_pair);
  }
  d.writerSuits = TerminfoWriter::suits(d.depth);
  return d;
}

void unloadTerminalDescription() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

}  // namespace pf
