#include "terminal/terminfo_writer.h"

#include <curses.h>
#include <term.h>
// term.h names every terminal capability as a macro; these clash.
#undef tone
#undef lines
#undef columns

#include "terminal/terminfo_capability.h"

namespace pf {

namespace {

// tputs hands its bytes (the capability with any padding it needs) to a
// function of one character: this one appends them to the frame being made.
std::string* sink = nullptr;
int appendToSink(int c) {
  sink->push_back(static_cast<char>(c));
  return c;
}

// The bytes of a capability (with parameters already applied), or nothing
// when the terminal does not have it.
std::string capBytes(const char* cap) {
  std::string out;
  if (!hasCapability(cap)) return out;
  std::string* saved = sink;
  sink = &out;
  tputs(cap, 1, appendToSink);
  sink = saved;
  return out;
}

std::string withParam(const char* cap, int p) {
  return hasCapability(cap) ? capBytes(tiparm(cap, p)) : std::string();
}

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The no_color_video bits of the attributes drawn here: reverse, blink, bold.
constexpr int kNcvReverse = 4, kNcvBlink = 8, kNcvBold = 32;

}  // namespace

bool TerminfoWriter::suits(ColourDepth depth) {
  if (cur_term == nullptr) return false;
  for (const char* cap : {cursor_address, clear_screen, exit_attribute_mode, enter_bold_mode,
                          enter_reverse_mode, enter_blink_mode}) {
    if (!hasCapability(cap)) return false;
  }
  // A terminal that scrolls when its last column is written, or whose
  // attributes take up a cell, needs curses' care.
  if (auto_right_margin && !eat_newline_glitch) return false;
  if (magic_cookie_glitch > 0) return false;
  if (depth == ColourDepth::none) return true;
  if (!hasCapability(set_a_foreground) || !hasCapability(set_a_background)) return false;
  return no_color_video <= 0 || (no_color_video & (kNcvReverse | kNcvBlink | kNcvBold)) == 0;
}

TerminfoWriter::TerminfoWriter(const ColourTable& colours, bool unicode, bool defaultColours,
                               int terminalCols)
    : colours_(colours),
      unicode_(unicode),
      defaultColours_(defaultColours),
      terminalCols_(terminalCols) {}

TerminfoWriter::Look TerminfoWriter::lookOf(const Cell& cell) const {
  return cellLook(cell, colours_, unicode_, defaultColours_);
}

bool TerminfoWriter::sameToSee(const Look& a, const Look& b) {
  if (a.inkFree() && b.inkFree()) return a.bg == b.bg;
  return a == b;
}

bool TerminfoWriter::penShows(const Look& look) const {
  if (!penKnown_) return false;
  if (look.inkFree()) return pen_.bg == look.bg && !pen_.reverse;
  return pen_ == Pen{look.fg, look.bg, look.bold, look.reverse, look.blink};
}

void TerminfoWriter::setPen(const Look& look, std::string& out) {
  auto modesOn = [](const Pen& from, const Pen& to) {
    std::string s;
    if (to.bold && !from.bold) s += capBytes(enter_bold_mode);
    if (to.reverse && !from.reverse) s += capBytes(enter_reverse_mode);
    if (to.blink && !from.blink) s += capBytes(enter_blink_mode);
    return s;
  };
  auto coloursOf = [](const Pen& to) {
    std::string s;
    if (to.fg >= 0) s += withParam(set_a_foreground, to.fg);
    if (to.bg >= 0) s += withParam(set_a_background, to.bg);
    return s;
  };

  // From scratch: everything off (default colours too), then what the cell
  // needs; a blank needs only its background.
  Pen fresh = look.inkFree() ? Pen{-1, look.bg}
                             : Pen{look.fg, look.bg, look.bold, look.reverse, look.blink};
  std::string best = capBytes(exit_attribute_mode) + modesOn(Pen{}, fresh) + coloursOf(fresh);
  Pen bestPen = fresh;

  // From the pen as it stands, where only attributes are turned on: there is
  // no way to turn one off alone.
  if (penKnown_) {
    Pen to = look.inkFree() ? Pen{pen_.fg, look.bg, pen_.bold, false, pen_.blink}
                            : Pen{look.fg, look.bg, look.bold, look.reverse, look.blink};
    bool turnsOff =
        (pen_.bold && !to.bold) || (pen_.reverse && !to.reverse) || (pen_.blink && !to.blink);
    bool toDefault = (to.fg < 0 && pen_.fg >= 0) || (to.bg < 0 && pen_.bg >= 0);
    if (!turnsOff && (!toDefault || hasCapability(orig_pair))) {
      std::string delta = modesOn(pen_, to);
      if (toDefault) {
        // Both colours back to the terminal's own, then those the cell needs.
        if (look.inkFree()) to.fg = -1;
        delta += capBytes(orig_pair) + coloursOf(to);
      } else {
        if (to.fg != pen_.fg) delta += withParam(set_a_foreground, to.fg);
        if (to.bg != pen_.bg) delta += withParam(set_a_background, to.bg);
      }
      if (delta.size() <= best.size()) {
        best = std::move(delta);
        bestPen = to;
      }
    }
  }
  out += best;
  pen_ = bestPen;
  penKnown_ = true;
}

void TerminfoWriter::moveTo(int x, int y, std::string& out) {
  if (cursorKnown_ && cursorX_ == x && cursorY_ == y) return;
  std::string best = capBytes(tiparm(cursor_address, y - 1, x - 1));
  if (cursorKnown_ && cursorY_ == y) {
    if (x > cursorX_) {
      int n = x - cursorX_;
      std::string right = withParam(parm_right_cursor, n);
      if (!right.empty() && right.size() < best.size()) best = std::move(right);
      if (n == 1 && hasCapability(cursor_right)) {
        std::string one = capBytes(cursor_right);
        if (one.size() < best.size()) best = std::move(one);
      }
      // Or the unchanged cells between written again, where the pen shows
      // them as they are.
      if (shownValid_) {
        std::string again;
        bool fits = true;
        for (int gx = cursorX_; gx < x && fits; ++gx) {
          const Look& cell = shown_[static_cast<size_t>((y - 1) * Screen::kWidth + gx - 1)];
          fits = penShows(cell);
          if (fits) {
            if (unicode_) {
              appendUtf8(cell.ch, again);
            } else {
              again.push_back(static_cast<char>(cell.ch));
            }
          }
          fits = fits && again.size() < best.size();
        }
        if (fits) best = std::move(again);
      }
    } else {
      std::string column = withParam(column_address, x - 1);
      if (!column.empty() && column.size() < best.size()) best = std::move(column);
    }
  }
  out += best;
  cursorX_ = x;
  cursorY_ = y;
  cursorKnown_ = true;
}

void TerminfoWriter::putGlyph(char32_t ch, std::string& out) {
  if (unicode_) {
    appendUtf8(ch, out);
  } else {
    out.push_back(static_cast<char>(ch));
  }
  // In the terminal's last column the cursor waits in the margin, where
  // terminals differ: the next move is an absolute one.
  if (++cursorX_ > terminalCols_) cursorKnown_ = false;
}

std::string TerminfoWriter::frame(const Screen& wanted, bool everything) {
  std::string out;
  if (everything || !shownValid_) {
    out += capBytes(exit_attribute_mode);
    pen_ = Pen{};
    penKnown_ = true;
    out += capBytes(clear_screen);
    cursorX_ = cursorY_ = 1;
    cursorKnown_ = true;
    shown_.fill(Look{});
    shownValid_ = true;
  }
  for (int y = 1; y <= Screen::kHeight; ++y) {
    for (int x = 1; x <= Screen::kWidth; ++x) {
      Look look = lookOf(wanted.cell(x, y));
      Look& shown = shown_[static_cast<size_t>((y - 1) * Screen::kWidth + x - 1)];
      if (sameToSee(look, shown)) continue;
      moveTo(x, y, out);
      if (!penShows(look)) setPen(look, out);
      putGlyph(look.ch, out);
      shown = look;
    }
  }
  moveTo(wanted.cursorColumn(), wanted.cursorRow(), out);
  return out;
}

void TerminfoWriter::resized(int terminalCols) {
  terminalCols_ = terminalCols;
  shownValid_ = false;
  cursorKnown_ = false;
}

std::string TerminfoWriter::park() {
  std::string out;
  if (!penKnown_ || !(pen_ == Pen{})) {
    out += capBytes(exit_attribute_mode);
    out += capBytes(orig_pair);
  }
  penKnown_ = false;
  cursorKnown_ = false;
  shownValid_ = false;
  return out;
}

}  // namespace pf
