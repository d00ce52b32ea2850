// SPDX-License-Identifier: MIT
#include "curses_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>

#include "game_harness.h"
#include "scripted_run.h"

// Has to stand before curses.h, which declares the wide-character calls used in draw() only when
// this is set.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace pf::bench {

// Curses writes to a temporary file instead of a terminal, so the bytes a draw costs are the
// growth of that file. Input comes from /dev/null, as nothing is ever typed.
CursesPeer::CursesPeer(const std::string& term, Blanks blanks) : term_(term), blanks_(blanks) {
  // Characters go out in UTF-8, as the programs' terminal takes them.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  out_ = std::tmpfile();
  in_ = std::fopen("/dev/null", "r");
  if (out_ == nullptr || in_ == nullptr) throw Failure("curses peer: no files");
  // The field's size, not the description's: the file has none.
  ::setenv("LINES", "25", 1);
  ::setenv("COLUMNS", "80", 1);
  // newterm reads LINES and COLUMNS from the environment; they are removed right after, so that
  // programs started later do not inherit them.
  screen_ = newterm(term.c_str(), out_, in_);
  ::unsetenv("LINES");
  ::unsetenv("COLUMNS");
  if (screen_ == nullptr) throw Failure("curses peer: no description of " + term);
  set_term(screen_);
  // Set up as the programs set curses up, and never cut a refresh short
  // for input.
  nonl();
  typeahead(-1);
  // Default colours let pairFor() pass -1 on as the terminal's own foreground or background.
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
}

// endwin() is skipped when leave() has already called it. The screen is deleted before its files
// are closed, since it still refers to them.
CursesPeer::~CursesPeer() {
  if (screen_ != nullptr) {
    set_term(screen_);
    if (!left_) endwin();
    delscreen(screen_);
  }
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
}

// The total sent so far. Without the flush, fstat would miss what stdio still holds in its buffer.
size_t CursesPeer::written() const {
  std::fflush(out_);
  struct stat st {};
  ::fstat(fileno(out_), &st);
  return static_cast<size_t>(st.st_size);
}

size_t CursesPeer::leave(const Picture& before, const Picture& after) {
  draw(before);
  lastFrom_ = written();
  draw(after);
  endwin();
  left_ = true;
  return written() - lastFrom_;
}

std::vector<std::string> CursesPeer::cursorVisibility() const {
  set_term(screen_);
  std::vector<std::string> found;
  for (const char* name : {"civis", "cnorm", "cvvis"}) {
    const char* cap = tigetstr(name);
    // tigetstr gives null for an absent capability and (char*)-1 for a name that is not a string
    // capability.
    if (cap != nullptr && cap != reinterpret_cast<const char*>(-1) && cap[0] != '\0')
      found.emplace_back(cap);
  }
  return found;
}

std::string CursesPeer::sentSince(size_t from) const {
  size_t end = written();
  std::string bytes(end - from, '\0');
  // pread leaves the file offset alone, so the next output from curses still lands at the end of
  // the file.
  if (::pread(fileno(out_), bytes.data(), bytes.size(), static_cast<off_t>(from)) !=
      static_cast<ssize_t>(bytes.size()))
    throw Failure("curses peer: its output cannot be read back");
  return bytes;
}

std::string CursesPeer::lastSent() const { return sentSince(lastFrom_); }

// Pair 0 is the default on default. Other combinations are numbered from 1 in the order first met
// and kept for the life of the screen, so the third new one gets pair 3.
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

// Puts the whole picture into stdscr and leaves it to curses to send only what differs from the
// screen it last drew.
void CursesPeer::draw(const Picture& p) {
  set_term(screen_);
  e2e::TermCell before;  // the cell drawn before, as drawn
  for (int y = 1; y <= std::min(p.rows, LINES); ++y) {
    for (int x = 1; x <= std::min(p.cols, COLS); ++x) {
      e2e::TermCell c = p.at(x, y);
      char32_t ch = c.ch == 0 ? U' ' : c.ch;
      // A blank that is not reversed shows only its background, so its foreground, bold and blink
      // are free to choose. Under asTheCellBefore, a space after a bold red letter on the same
      // background becomes bold red too, and needs no change of attributes. The x > 1 test stops
      // this carrying over from the row above.
      if (ch == U' ' && !c.reverse && blanks_ != Blanks::asShown) {
        c.fg = c.bg;
        c.bold = c.blink = false;
        if (blanks_ == Blanks::asTheCellBefore && x > 1 && before.bg == c.bg) {
          c.fg = before.fg;
          c.bold = before.bold;
          c.blink = before.blink;
        }
      }
      before = c;
      attr_t attrs = A_NORMAL;
      if (c.bold) attrs |= A_BOLD;
      if (c.blink) attrs |= A_BLINK;
      if (c.reverse) attrs |= A_REVERSE;
      wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
      cchar_t wide;
      setcchar(&wide, text, attrs, has_colors() ? pairFor(c.fg, c.bg) : 0, nullptr);
      // Pictures count from 1, curses from 0. The result is ignored: the bottom right cell is
      // written even though curses reports an error there.
      mvwadd_wch(stdscr, y - 1, x - 1, &wide);
    }
  }
  wmove(stdscr, p.cursorRow - 1, p.cursorColumn - 1);
  wnoutrefresh(stdscr);
  doupdate();
}

size_t CursesPeer::firstFrame(const std::string& term, Blanks blanks, const Picture& after,
                              std::string* sent) {
  CursesPeer peer(term, blanks);
  peer.draw(after);
  if (sent != nullptr) *sent = peer.sentSince(0);
  return peer.written();
}

// Drawing the first picture only brings the screen to a known state; its bytes fall before
// lastFrom_ and are not counted.
size_t CursesPeer::change(const Picture& before, const Picture& after) {
  draw(before);
  lastFrom_ = written();
  draw(after);
  return written() - lastFrom_;
}

size_t CursesPeer::repaint(const Picture& before, const Picture& after) {
  draw(before);
  lastFrom_ = written();
  // Makes the next refresh clear the terminal and send everything, where it would otherwise send
  // only the differences.
  clearok(curscr, TRUE);
  draw(after);
  return written() - lastFrom_;
}

// The bytes 1b 5b 48 0d come out as \E[H\x0d. Bytes from 0x80 up pass through, so UTF-8 text stays
// readable.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\E";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// For each frame, the shortest output over the ways of treating blanks; on a tie the earlier one
// stays.
std::vector<std::string> cursesFrames(const Recording& g) {
  std::vector<std::optional<std::string>> least(g.frames.size());
  auto take = [&](size_t i, std::string bytes) {
    if (!least[i] || bytes.size() < least[i]->size()) least[i] = std::move(bytes);
  };
  for (CursesPeer::Blanks blanks : CursesPeer::kAllBlanks) {
    // A program's first refresh from its own start, on a curses screen of
    // its own: one curses screen at a time.
    for (size_t i = 0; i < g.frames.size(); ++i) {
      if (g.frames[i].peer != PeerDraw::first) continue;
      std::string bytes;
      CursesPeer::firstFrame(g.term, blanks, g.frames[i].frame.after, &bytes);
      take(i, std::move(bytes));
    }
    // One peer serves the remaining frames in order. After a leave, the next frame's first draw
    // brings curses back from endwin(), and those bytes are not counted.
    CursesPeer peer(g.term, blanks);
    for (size_t i = 0; i < g.frames.size(); ++i) {
      const NamedFrame& f = g.frames[i];
      switch (f.peer) {
        // Taken in the loop above; going on to take() would credit this frame with the bytes of
        // the one before.
        case PeerDraw::first:
          continue;
        case PeerDraw::repaint:
          peer.repaint(f.frame.before, f.frame.after);
          break;
        case PeerDraw::leave:
          peer.leave(f.frame.before, f.frame.after);
          break;
        case PeerDraw::change:
          peer.change(f.frame.before, f.frame.after);
          break;
      }
      take(i, peer.lastSent());
    }
  }
  std::vector<std::string> out;
  for (auto& bytes : least) out.push_back(std::move(*bytes));
  return out;
}

}  // namespace pf::bench
