// SPDX-License-Identifier: MIT
#include "terminal/curses_display.h"

#include <curses.h>
#include <dlfcn.h>
#include <term.h>
// term.h names every terminal capability as a macro; these clash.
#undef tone
#undef lines
#undef columns

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "terminal/cell_look.h"
#include "terminal/library_symbol.h"
#include "terminal/terminfo.h"

namespace pf {

namespace {

// libncursesw, the library that keeps curses' screens, loaded the first
// time curses is to draw: a program whose terminal the terminfo writer
// suits never maps it, and starts the sooner (the dynamic loader binds all
// of the library's functions when it maps it). The description's own
// functions and variables (tigetstr, putp, cbreak, stdscr, LINES, ...) are
// libtinfo's, which libncursesw brings with it: they too are found through
// its handle, so that the programs link neither library. The names differ
// from curses' own, which its header may also define as macros.
struct CursesLibrary {
  decltype(&::newterm) newTerm;
  decltype(&::noecho) noEcho;
  decltype(&::nonl) noNewline;
  decltype(&::has_colors) hasColours;
  decltype(&::start_color) startColour;
  decltype(&::use_default_colors) useDefaultColours;
  decltype(&::resizeterm) resize;
  decltype(&::init_pair) initPair;
  decltype(&::setcchar) setWide;
  decltype(&::wadd_wch) addWide;
  decltype(&::waddch) addChar;
  decltype(&::waddnstr) addText;
  decltype(&::wattrset) setAttributes;
  decltype(&::werase) erase;
  decltype(&::wmove) move;
  decltype(&::clearok) clearOk;
  decltype(&::wnoutrefresh) noOutRefresh;
  decltype(&::wrefresh) refresh;
  decltype(&::doupdate) update;
  decltype(&::endwin) end;
  decltype(&::use_env) useEnvironment;
  decltype(&::cbreak) characterBreak;
  decltype(&::intrflush) interruptFlush;
  decltype(&::reset_prog_mode) resetProgramMode;
  decltype(&::tigetstr) getString;
  decltype(&::putp) putString;
  int* colours;
  int* colourPairs;
  int* lineCount;
  WINDOW** standardScreen;
  WINDOW** currentScreen;
  decltype(&::set_curterm) setCurrentTerminal;
};

// The library, loaded once; an error that says why where it cannot be.
const CursesLibrary& curses() {
  static const CursesLibrary* loaded = nullptr;
  if (loaded != nullptr) return *loaded;
  const char* name = "libncursesw.so.6";
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error(std::string("cannot load ") + name);
  // Never let go: curses keeps its screens in it until the program ends.
  static CursesLibrary lib;
  bool complete =
      foundSymbol(handle, "newterm", lib.newTerm) && foundSymbol(handle, "noecho", lib.noEcho) &&
      foundSymbol(handle, "nonl", lib.noNewline) &&
      foundSymbol(handle, "has_colors", lib.hasColours) &&
      foundSymbol(handle, "start_color", lib.startColour) &&
      foundSymbol(handle, "use_default_colors", lib.useDefaultColours) &&
      foundSymbol(handle, "resizeterm", lib.resize) &&
      foundSymbol(handle, "init_pair", lib.initPair) &&
      foundSymbol(handle, "setcchar", lib.setWide) &&
      foundSymbol(handle, "wadd_wch", lib.addWide) && foundSymbol(handle, "waddch", lib.addChar) &&
      foundSymbol(handle, "waddnstr", lib.addText) &&
      foundSymbol(handle, "wattrset", lib.setAttributes) &&
      foundSymbol(handle, "werase", lib.erase) && foundSymbol(handle, "wmove", lib.move) &&
      foundSymbol(handle, "clearok", lib.clearOk) &&
      foundSymbol(handle, "wnoutrefresh", lib.noOutRefresh) &&
      foundSymbol(handle, "wrefresh", lib.refresh) && foundSymbol(handle, "doupdate", lib.update) &&
      foundSymbol(handle, "endwin", lib.end) &&
      foundSymbol(handle, "use_env", lib.useEnvironment) &&
      foundSymbol(handle, "cbreak", lib.characterBreak) &&
      foundSymbol(handle, "intrflush", lib.interruptFlush) &&
      foundSymbol(handle, "reset_prog_mode", lib.resetProgramMode) &&
      foundSymbol(handle, "tigetstr", lib.getString) &&
      foundSymbol(handle, "putp", lib.putString) && foundSymbol(handle, "COLORS", lib.colours) &&
      foundSymbol(handle, "COLOR_PAIRS", lib.colourPairs) &&
      foundSymbol(handle, "LINES", lib.lineCount) &&
      foundSymbol(handle, "stdscr", lib.standardScreen) &&
      foundSymbol(handle, "curscr", lib.currentScreen) &&
      foundSymbol(handle, "set_curterm", lib.setCurrentTerminal);
  if (!complete) {
    ::dlclose(handle);
    throw std::runtime_error(std::string(name) + " lacks a function curses draws with");
  }
  loaded = &lib;
  return lib;
}

WINDOW* standardScreen() { return *curses().standardScreen; }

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
  const CursesLibrary& c = curses();
  char* enter = c.getString("smcup");
  char* leave = c.getString("rmcup");
  std::string leaveNow = terminfo::isString(leave) ? leave : "";
  c.refresh(standardScreen());
  if (!leaveNow.empty()) c.putString(leaveNow.c_str());
  std::fflush(stdout);
  // term.h's names of the description's strings read the current terminal
  // by the name cur_term: here, the library's, as set_curterm tells it.
  TERMINAL* cur_term = c.setCurrentTerminal(nullptr);
  c.setCurrentTerminal(cur_term);
  for (char* text : {enter, leave, enter_ca_mode, exit_ca_mode}) {
    if (terminfo::isString(text)) text[0] = '\0';
  }
}

}  // namespace

CursesDisplay::CursesDisplay(bool unicode, int cols, int rows) : unicode_(unicode) {
  // Neither the window's size nor LINES and COLUMNS: curses starts at the
  // description's size and is given its own at once.
  const CursesLibrary& c = curses();
  c.useEnvironment(FALSE);
  if (c.newTerm(nullptr, stdout, stdin) == nullptr) {
    throw std::runtime_error("set TERM to the terminal's type");
  }
  c.characterBreak();  // signals stay on: Ctrl-C, Ctrl-Z and Ctrl-\ reach the handlers
  c.noEcho();
  c.noNewline();
  c.interruptFlush(standardScreen(), FALSE);
  ColourDepth depth = ColourDepth::none;
  if (c.hasColours()) {
    c.startColour();
    defaultColours_ = c.useDefaultColours() == OK;
    depth = depthForColours(*c.colours);
  }
  colours_ = ColourTable(depth);
  fitTo(cols, rows);
  stayOnNormalScreen();
}

void CursesDisplay::fitTo(int cols, int rows) {
  auto [width, height] = cursesSize(cols, rows);
  curses().resize(height, width);
  shownValid_ = false;
}

void CursesDisplay::resized(int cols, int rows) { fitTo(cols, rows); }

short CursesDisplay::pairFor(int fg, int bg) {
  if (colours_.depth() == ColourDepth::none || (fg < 0 && bg < 0)) return 0;
  auto found = pairs_.find({fg, bg});
  if (found != pairs_.end()) return found->second;
  if (nextPair_ >= *curses().colourPairs) return 0;  // out of pairs: default colours
  short pair = nextPair_++;
  curses().initPair(pair, static_cast<short>(fg), static_cast<short>(bg));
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
    curses().setWide(&wide, text, attrs, pair, nullptr);
    if (curses().move(standardScreen(), y - 1, x - 1) == OK)
      curses().addWide(standardScreen(), &wide);
  } else {
    chtype plain = static_cast<unsigned char>(look.ch);
    if (curses().move(standardScreen(), y - 1, x - 1) == OK)
      curses().addChar(standardScreen(), plain | attrs | COLOR_PAIR(pair));
  }
}

void CursesDisplay::drawField(const Screen& screen, bool everything) {
  const CursesLibrary& c = curses();
  everything = everything || !shownValid_;
  if (everything) c.erase(standardScreen());
  for (int y = 1; y <= Screen::kHeight; ++y) {
    for (int x = 1; x <= Screen::kWidth; ++x) {
      const Cell& cell = screen.cell(x, y);
      if (everything || cell != shown_.cell(x, y)) drawCell(x, y, cell);
    }
  }
  c.move(standardScreen(), screen.cursorRow() - 1, screen.cursorColumn() - 1);
  if (everything) c.clearOk(*c.currentScreen, TRUE);
  c.noOutRefresh(standardScreen());
  c.update();
  shown_ = screen;
  shownValid_ = true;
}

void CursesDisplay::drawSizeRequest(const std::vector<std::string>& lines) {
  const CursesLibrary& c = curses();
  c.erase(standardScreen());
  c.setAttributes(standardScreen(), A_NORMAL);
  int row = 0;
  for (const std::string& line : lines) {
    if (c.move(standardScreen(), row++, 0) == OK)
      c.addText(standardScreen(), line.c_str(), static_cast<int>(line.size()));
  }
  c.move(standardScreen(), std::min(row, *c.lineCount - 1), 0);
  c.clearOk(*c.currentScreen, TRUE);
  c.noOutRefresh(standardScreen());
  c.update();
  shownValid_ = false;
}

void CursesDisplay::leave(int row, int column, bool lineBelow) {
  curses().setAttributes(standardScreen(), A_NORMAL);
  curses().end();
  std::string move = terminfo::bytes(terminfo::Str::cursorAddress, row, column);
  std::fputs(move.c_str(), stdout);
  // Below the field the cursor takes a line of its own, where the shell's
  // prompt (or the stopped-job notice) goes.
  if (lineBelow) std::fputs("\r\n", stdout);
  std::fflush(stdout);
  shownValid_ = false;
}

void CursesDisplay::resume() {
  curses().resetProgramMode();
  shownValid_ = false;
}

}  // namespace pf
