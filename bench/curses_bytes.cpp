// SPDX-License-Identifier: MIT
#include "curses_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "game_harness.h"

// This must stand before curses.h, which declares cchar_t, setcchar and mvwadd_wch only when wide
// characters are asked for.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace pf::bench {

CursesPeer::CursesPeer(const std::string& term, Blanks blanks) : term_(term), blanks_(blanks) {
  // Characters go out in UTF-8, as the programs' terminal takes them.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  out_ = std::tmpfile();
  in_ = std::fopen("/dev/null", "r");
  if (out_ == nullptr || in_ == nullptr) throw Failure("curses peer: no files");
  // The field's size, not the description's: the file has none.
  ::setenv("LINES", "25", 1);
  ::setenv("COLUMNS", "80", 1);
  screen_ = newterm(term.c_str(), out_, in_);
  ::unsetenv("LINES");
  ::unsetenv("COLUMNS");
  if (screen_ == nullptr) throw Failure("curses peer: no description of " + term);
  set_term(screen_);
  // Set up as the programs set curses up, and never cut a refresh short
  // for input.
  nonl();
  typeahead(-1);
  // The default colours let init_pair take -1 for a side left to the terminal, which pairFor
  // passes when only one of the two is set.
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
}

CursesPeer::~CursesPeer() {
  if (screen_ != nullptr) {
    // endwin acts on the current screen, so this one is selected first. The files close last
    // because endwin still writes its closing sequences to out_.
    set_term(screen_);
    endwin();
    delscreen(screen_);
  }
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
}

size_t CursesPeer::written() const {
  // fstat sees only what has reached the file, so buffered bytes are pushed out first. The size
  // grows over the peer's whole life; change and repaint therefore subtract an earlier reading.
  std::fflush(out_);
  struct stat st {};
  ::fstat(fileno(out_), &st);
  return static_cast<size_t>(st.st_size);
}

// Pair 0 is the terminal's own two colours. Other combinations get numbers from 1 in the order
// they first appear, and keep them for the peer's life.
short CursesPeer::pairFor(int fg, int bg) {
  if (fg < 0 && bg < 0) return 0;
  auto found = pairs_.find({fg, bg});
  if (found != pairs_.end()) return found->second;
  short pair = static_cast<short>(pairs_.size() + 1);
  if (pair >= COLOR_PAIRS) throw Failure("curses peer: out of colour pairs on " + term_);
  init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  pairs_[{fg, bg}] = pair;
  return pair;
}

void CursesPeer::draw(const Picture& p) {
  set_term(screen_);
  e2e::TermCell before;  // the cell drawn before, as drawn
  for (int y = 1; y <= std::min(p.rows, LINES); ++y) {
    for (int x = 1; x <= std::min(p.cols, COLS); ++x) {
      e2e::TermCell c = p.at(x, y);
      char32_t ch = c.ch == 0 ? U' ' : c.ch;
      // A reversed blank shows its foreground, so it keeps its colours whatever the choice. With
      // asTheCellBefore, a red-on-black blank after a green-on-black letter becomes green on
      // black, and no colour change has to be sent.
      if (ch == U' ' && !c.reverse && blanks_ != Blanks::asShown) {
        c.fg = c.bg;
        c.bold = c.blink = false;
        if (blanks_ == Blanks::asTheCellBefore && x > 1 && before.bg == c.bg) {
          c.fg = before.fg;
          c.bold = before.bold;
          c.blink = before.blink;
        }
      }
      // The cell is kept after its pen was altered, so a run of blanks on one background carries
      // the last letter's pen along.
      before = c;
      attr_t attrs = A_NORMAL;
      if (c.bold) attrs |= A_BOLD;
      if (c.blink) attrs |= A_BLINK;
      if (c.reverse) attrs |= A_REVERSE;
      wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
      cchar_t wide;
      setcchar(&wide, text, attrs, has_colors() ? pairFor(c.fg, c.bg) : 0, nullptr);
      mvwadd_wch(stdscr, y - 1, x - 1, &wide);
    }
  }
  wmove(stdscr, p.cursorRow - 1, p.cursorColumn - 1);
  wnoutrefresh(stdscr);
  doupdate();
}

size_t CursesPeer::firstFrame(const std::string& term, Blanks blanks, const Picture& after) {
  CursesPeer peer(term, blanks);
  peer.draw(after);
  return peer.written();
}

size_t CursesPeer::change(const Picture& before, const Picture& after) {
  draw(before);
  size_t from = written();
  draw(after);
  return written() - from;
}

size_t CursesPeer::repaint(const Picture& before, const Picture& after) {
  draw(before);
  size_t from = written();
  // The next doupdate then clears the terminal and sends everything, even cells that are equal in
  // both pictures.
  clearok(curscr, TRUE);
  draw(after);
  return written() - from;
}

}  // namespace pf::bench
