// SPDX-License-Identifier: MIT
#include "terminal/curses_display.h"

#include <curses.h>
#include <term.h>
// term.h names every terminal capability as a macro; these clash.
#undef tone
#undef lines
#undef columns

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "terminal/cell_look.h"
#include "terminal/terminfo.h"

namespace pf {

namespace {

// The size curses is told: the window's where it is smaller than the field
// (for the request), otherwise the field's and a margin of one row and
// column that nothing is drawn in, so that curses never writes the last
// cell of the screen it knows nor scrolls the field's rows as a whole.
std::pair<int, int> cursesSize(int cols, int rows) {
  return {std::min(cols, Screen::kWidth + 1), std::min(rows, Screen::kHeight + 1)};
}

// Makes curses draw on the normal screen, so the program's last picture
// stays there when it ends. curses has already queued the switch to the
// alternate screen when it starts: let it out and switch straight back. Then
// the strings for entering and leaving the alternate screen are emptied in
// place (curses keeps two views of the terminal's description, and
// tigetstr gives the one it draws with), so neither a resume nor the end
// switches again.
void stayOnNormalScreen() {
  char* enter = tigetstr("smcup");
  char* leave = tigetstr("rmcup");
  std::string leaveNow = terminfo::isString(leave) ? leave : "";
  refresh();
  if (!leaveNow.empty()) putp(leaveNow.c_str());
  std::fflush(stdout);
  for (char* text : {enter, leave, enter_ca_mode, exit_ca_mode}) {
    if (terminfo::isString(text)) text[0] = '\0';
  }
}

}  // namespace

CursesDisplay::CursesDisplay(bool unicode, int cols, int rows) : unicode_(unicode) {
  // Neither the window's size nor LINES and COLUMNS: curses starts at the
  // description's size and is given its own at once.
  use_env(FALSE);
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    throw std::runtime_error("set TERM to the terminal's type");
  }
  cbreak();  // signals stay on: Ctrl-C, Ctrl-Z and Ctrl-\ reach the handlers
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  ColourDepth depth = ColourDepth::none;
  if (has_colors()) {
    start_color();
    defaultColours_ = use_default_colors() == OK;
    depth = depthForColours(COLORS);
  }
  colours_ = ColourTable(depth);
  fitTo(cols, rows);
  stayOnNormalScreen();
}

void CursesDisplay::fitTo(int cols, int rows) {
  auto [width, height] = cursesSize(cols, rows);
  resizeterm(height, width);
  shownValid_ = false;
}

void CursesDisplay::resized(int cols, int rows) { fitTo(cols, rows); }

short CursesDisplay::pairFor(int fg, int bg) {
  if (colours_.depth() == ColourDepth::none || (fg < 0 && bg < 0)) return 0;
  auto found = pairs_.find({fg, bg});
  if (found != pairs_.end()) return found->second;
  if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: default colours
  short pair = nextPair_++;
  init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  pairs_[{fg, bg}] = pair;
  return pair;
}

void CursesDisplay::drawCell(int x, int y, const Cell& cell) {
  CellLook look = cellLook(cell, colours_, unicode_, defaultColours_);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.blink) attrs |= A_BLINK;
  // A blank shows only its background: drawn so, a blank whose foreground
  // alone changed costs the terminal nothing.
  if (look.inkFree()) {
    look.fg = look.bg;
    attrs = A_NORMAL;
  }
  short pair = pairFor(look.fg, look.bg);
  if (unicode_) {
    wchar_t text[2] = {static_cast<wchar_t>(look.ch), 0};
    cchar_t wide;
    setcchar(&wide, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, y - 1, x - 1, &wide);
  } else {
    chtype plain = static_cast<unsigned char>(look.ch);
    mvwaddch(stdscr, y - 1, x - 1, plain | attrs | COLOR_PAIR(pair));
  }
}

void CursesDisplay::drawField(const Screen& screen, bool everything) {
  everything = everything || !shownValid_;
  if (everything) werase(stdscr);
  for (int y = 1; y <= Screen::kHeight; ++y) {
    for (int x = 1; x <= Screen::kWidth; ++x) {
      const Cell& cell = screen.cell(x, y);
      if (everything || cell != shown_.cell(x, y)) drawCell(x, y, cell);
    }
  }
  wmove(stdscr, screen.cursorRow() - 1, screen.cursorColumn() - 1);
  if (everything) clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  shown_ = screen;
  shownValid_ = true;
}

void CursesDisplay::drawSizeRequest(const std::vector<std::string>& lines) {
  werase(stdscr);
  attrset(A_NORMAL);
  int row = 0;
  for (const std::string& line : lines) {
    mvwaddnstr(stdscr, row++, 0, line.c_str(), static_cast<int>(line.size()));
  }
  wmove(stdscr, std::min(row, LINES - 1), 0);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  shownValid_ = false;
}

void CursesDisplay::leave(int row, int column, bool lineBelow) {
  attrset(A_NORMAL);
  endwin();
  std::string move = terminfo::bytes(terminfo::Str::cursorAddress, row, column);
  std::fputs(move.c_str(), stdout);
  // Below the field the cursor takes a line of its own, where the shell's
  // prompt (or the stopped-job notice) goes.
  if (lineBelow) std::fputs("\r\n", stdout);
  std::fflush(stdout);
  shownValid_ = false;
}

void CursesDisplay::resume() {
  reset_prog_mode();
  shownValid_ = false;
}

}  // namespace pf
