// SPDX-License-Identifier: MIT
#include "terminal/terminfo_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "terminal/terminfo.h"

namespace pf {

namespace {

using terminfo::Flag;
using terminfo::Num;
using terminfo::Str;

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

size_t glyphBytes(char32_t c, bool unicode) {
  if (!unicode || c < 0x80) return 1;
  return c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

size_t at(int x, int y) { return static_cast<size_t>((y - 1) * Screen::kWidth + x - 1); }

// A cell is a handful of bytes with nothing between them: compared whole.
static_assert(sizeof(Cell) == 6, "a cell's bytes are its fields");
bool sameCell(const Cell& a, const Cell& b) { return std::memcmp(&a, &b, sizeof(Cell)) == 0; }

// Whether a player could tell the looks apart: a blank shows only its
// background. (The fields that tell most apart first.)
bool lookAlike(const CellLook& a, const CellLook& b) {
  if (a.ch != b.ch || a.bg != b.bg || a.reverse != b.reverse) return false;
  if (a.ch == U' ' && !a.reverse) return true;
  return a.fg == b.fg && a.bold == b.bold && a.blink == b.blink;
}

// Secondary device attributes: the terminal's type and version. No
// description holds this question; terminals that do not know it ignore it.
constexpr const char* kAskTerminalType = "\x1b[>c";
// The type GNU screen gives itself in its answer.
constexpr int kGnuScreen = 83;

// The no_color_video bits of the attributes drawn here: reverse, blink, bold.
constexpr int kNcvReverse = 4, kNcvBlink = 8, kNcvBold = 32;

}  // namespace

bool TerminfoWriter::suits(ColourDepth depth) {
  if (!terminfo::loaded()) return false;
  for (Str cap : {Str::cursorAddress, Str::clearScreen, Str::exitAttributes, Str::bold,
                  Str::reverse, Str::blink}) {
    if (!terminfo::has(cap)) return false;
  }
  // A terminal that scrolls when its last column is written, or whose
  // attributes take up a cell, needs curses' care.
  if (terminfo::flag(Flag::autoRightMargin) && !terminfo::flag(Flag::eatNewlineGlitch))
    return false;
  if (terminfo::number(Num::magicCookieGlitch) > 0) return false;
  if (depth == ColourDepth::none) return true;
  if (!terminfo::has(Str::foreground) || !terminfo::has(Str::background)) return false;
  int ncv = terminfo::number(Num::noColourVideo);
  return ncv <= 0 || (ncv & (kNcvReverse | kNcvBlink | kNcvBold)) == 0;
}

TerminfoWriter::TerminfoWriter(const ColourTable& colours, bool unicode, bool defaultColours,
                               int terminalCols, int terminalRows)
    : colours_(colours),
      unicode_(unicode),
      defaultColours_(defaultColours),
      terminalCols_(terminalCols),
      terminalRows_(terminalRows) {
  if (!terminfo::loaded()) return;
  caps_.sgr0 = terminfo::bytes(Str::exitAttributes);
  caps_.clear = terminfo::bytes(Str::clearScreen);
  caps_.ed = terminfo::bytes(Str::clearToEos);
  caps_.el = terminfo::bytes(Str::clearToEol);
  caps_.cr = terminfo::bytes(Str::carriageReturn);
  caps_.home = terminfo::bytes(Str::cursorHome);
  caps_.cuf1 = terminfo::bytes(Str::cursorRight);
  caps_.cub1 = terminfo::bytes(Str::cursorLeft);
  caps_.bold = terminfo::bytes(Str::bold);
  caps_.reverse = terminfo::bytes(Str::reverse);
  caps_.blink = terminfo::bytes(Str::blink);
  caps_.origPair = terminfo::bytes(Str::origPair);
  caps_.dch = terminfo::bytes(Str::deleteChars, 1);
  caps_.ich = terminfo::bytes(Str::insertChars, 1);
  caps_.dl1 = terminfo::bytes(Str::deleteLine);
  caps_.il1 = terminfo::bytes(Str::insertLine);
  caps_.bce = terminfo::flag(Flag::backColourErase);
  caps_.repClaimed = terminfo::has(Str::repeatChar);
  // A line feed moves down a row; whether the terminal's line discipline
  // adds a carriage return or not, after one it lands in the first column.
  caps_.newlineDown = !caps_.cr.empty() && terminfo::bytes(Str::cursorDown) == "\n";
  // What a move n right costs, for weighing one way against another: the
  // sequence for one column with the digits of n in place of "1" (working
  // out all eighty would cost more than a first frame).
  size_t one = param(Param::right, 1).size();
  for (int n = 1; n <= Screen::kWidth; ++n) {
    size_t bytes = one == 0 ? 8 : one + (n >= 10 ? 1 : 0);
    if (n == 1 && !caps_.cuf1.empty()) bytes = std::min(bytes, caps_.cuf1.size());
    caps_.cuf[static_cast<size_t>(n)] = static_cast<uint8_t>(bytes);
  }
}

const std::string& TerminfoWriter::remembered(uint16_t* slot, Str cap, int p1, int p2) const {
  if (slot == nullptr) {
    scratch_ = terminfo::bytes(cap, p1, p2);
    return scratch_;
  }
  if (*slot == 0) {
    made_.push_back(terminfo::bytes(cap, p1, p2));
    *slot = static_cast<uint16_t>(made_.size());
  }
  return made_[*slot - 1u];
}

const std::string& TerminfoWriter::param(Param kind, int n) const {
  bool kept = n >= 0 && n < static_cast<int>(params_[0].size());
  return remembered(kept ? &params_[static_cast<size_t>(kind)][static_cast<size_t>(n)] : nullptr,
                    capOf(kind), n);
}

Str TerminfoWriter::capOf(Param kind) {
  switch (kind) {
    case Param::right:
      return Str::parmRight;
    case Param::left:
      return Str::parmLeft;
    case Param::column:
      return Str::columnAddress;
    case Param::row:
      return Str::rowAddress;
    case Param::down:
      return Str::parmDown;
    case Param::up:
      return Str::parmUp;
    case Param::eraseChars:
      return Str::eraseChars;
    case Param::deleteChars:
      return Str::deleteChars;
    case Param::insertChars:
      return Str::insertChars;
    case Param::foreground:
      return Str::foreground;
    case Param::background:
    case Param::kinds:
      break;
  }
  return Str::background;
}

const std::string& TerminfoWriter::cursorTo(int x, int y) const {
  bool onField = x >= 1 && y >= 1 && x <= Screen::kWidth && y <= Screen::kHeight;
  return remembered(onField ? &cursorMoves_[at(x, y)] : nullptr, Str::cursorAddress, y - 1, x - 1);
}

std::string TerminfoWriter::questions() {
  probe_.sent = true;
  std::string report = terminfo::bytes(Str::cursorReport);
  if (report.empty() || (!caps_.bce && !caps_.repClaimed)) return "";
  shown_.cursorKnown = shown_.rowKnown = false;
  std::string out;
  if (caps_.bce) {
    out += kAskTerminalType;
    probe_.awaitingType = true;
  }
  // Three of a character from the first column of the second row: a
  // terminal that repeats leaves its cursor in the fourth column. (On the
  // first row the report would read as a function key.) The frame that
  // follows writes those cells again.
  if (caps_.repClaimed) out += cursorTo(1, 2) + terminfo::bytes(Str::repeatChar, 'x', 3);
  out += report;
  probe_.awaitingPosition = true;
  return out;
}

bool TerminfoWriter::heard(const TerminalReply& reply) {
  if (reply.kind == TerminalReply::Kind::terminalType) {
    if (!probe_.awaitingType) return false;
    probe_.awaitingType = false;
    if (reply.first != kGnuScreen || !caps_.bce) return false;
    caps_.bce = false;
    shown_.valid = false;
    return true;
  }
  if (!probe_.awaitingPosition) return false;
  // Terminals answer in the order asked: the type's answer, if any, came
  // before this one.
  probe_.awaitingPosition = probe_.awaitingType = false;
  caps_.rep = caps_.repClaimed && reply.first == 2 && reply.second == 4;
  return false;
}

TerminfoWriter::Look TerminfoWriter::lookOf(const Cell& cell) const {
  const Attribute& a = cell.attr;
  size_t slot = (cell.ch * 7u + a.fg * 5u + a.bg * 3u + (a.blink ? 1u : 0u) +
                 (a.defaultFg ? 2u : 0u) + (a.defaultBg ? 4u : 0u)) %
                looks_.size();
  CachedLook& cached = looks_[slot];
  if (!cached.filled || !sameCell(cached.cell, cell)) {
    cached.cell = cell;
    cached.look = cellLook(cell, colours_, unicode_, defaultColours_);
    cached.filled = true;
  }
  return cached.look;
}

const std::string& TerminfoWriter::repeatOf(char32_t ch, int n) const {
  CachedRepeat& cached = repeats_[(ch * 3u + static_cast<unsigned>(n)) % repeats_.size()];
  if (cached.ch != ch || cached.n != n) {
    cached.ch = ch;
    cached.n = n;
    cached.bytes = terminfo::bytes(Str::repeatChar, static_cast<int>(ch), n);
  }
  return cached.bytes;
}

void TerminfoWriter::looksOfRow(const Screen& wanted, int y, RowLooks& out) const {
  const Cell* row = &wanted.cell(1, y);
  // Neighbours often share a cell: its look is worked out once, and kept
  // at hand (read back from the row just written, it would wait on the
  // write).
  Look look;
  for (int x = 0; x < Screen::kWidth; ++x) {
    if (x == 0 || !sameCell(row[x], row[x - 1])) look = lookOf(row[x]);
    out[static_cast<size_t>(x)] = look;
  }
}

bool TerminfoWriter::sameToSee(const Look& a, const Look& b) { return lookAlike(a, b); }

bool TerminfoWriter::penFillsDefault() const {
  const Pen& pen = shown_.pen;
  return shown_.penKnown && pen.bg < 0 && !pen.reverse && !pen.blink;
}

bool TerminfoWriter::penErasesTo(int bg) const {
  const Pen& pen = shown_.pen;
  return shown_.penKnown && pen.bg == bg && !pen.reverse && !pen.blink && canEraseTo(bg);
}

void TerminfoWriter::setPen(const Look& look, std::string& out, bool forErase) {
  Pen& pen = shown_.pen;
  auto modesOn = [this](const Pen& from, const Pen& to, std::string& s) {
    if (to.bold && !from.bold) s += caps_.bold;
    if (to.reverse && !from.reverse) s += caps_.reverse;
    if (to.blink && !from.blink) s += caps_.blink;
  };
  auto coloursOf = [this](const Pen& to, std::string& s) {
    if (to.fg >= 0) s += param(Param::foreground, to.fg);
    if (to.bg >= 0) s += param(Param::background, to.bg);
  };

  // From scratch: everything off (default colours too), then what the cell
  // needs; a blank needs only its background.
  Pen fresh = look.inkFree() ? Pen{-1, look.bg}
                             : Pen{look.fg, look.bg, look.bold, look.reverse, look.blink};
  std::string* best = &freshPen_;
  best->assign(caps_.sgr0);
  modesOn(Pen{}, fresh, *best);
  coloursOf(fresh, *best);
  Pen bestPen = fresh;

  // From the pen as it stands, where only attributes are turned on: there is
  // no way to turn one off alone.
  if (shown_.penKnown) {
    Pen to = look.inkFree() ? Pen{pen.fg, look.bg, pen.bold, false, pen.blink && !forErase}
                            : Pen{look.fg, look.bg, look.bold, look.reverse, look.blink};
    bool turnsOff =
        (pen.bold && !to.bold) || (pen.reverse && !to.reverse) || (pen.blink && !to.blink);
    bool toDefault = (to.fg < 0 && pen.fg >= 0) || (to.bg < 0 && pen.bg >= 0);
    if (!turnsOff && (!toDefault || !caps_.origPair.empty())) {
      std::string& delta = deltaPen_;
      delta.clear();
      modesOn(pen, to, delta);
      if (toDefault) {
        // Both colours back to the terminal's own, then those the cell needs.
        if (look.inkFree()) to.fg = -1;
        delta += caps_.origPair;
        coloursOf(to, delta);
      } else {
        if (to.fg != pen.fg) delta += param(Param::foreground, to.fg);
        if (to.bg != pen.bg) delta += param(Param::background, to.bg);
      }
      if (delta.size() <= best->size()) {
        best = &delta;
        bestPen = to;
      }
    }
  }
  out += *best;
  pen = bestPen;
  shown_.penKnown = true;
}

bool TerminfoWriter::rewriteFits(int x1, int x2, int y, std::string& out, size_t limit) const {
  if (!shown_.valid) return false;
  for (int x = x1; x < x2; ++x) {
    const Look& cell = shown_.looks[at(x, y)];
    if (!penShows(cell)) return false;
    if (unicode_) {
      appendUtf8(cell.ch, out);
    } else {
      out.push_back(static_cast<char>(cell.ch));
    }
    if (out.size() >= limit) return false;
  }
  return true;
}

std::string TerminfoWriter::wayTo(int x, int y) const {
  const Shown& s = shown_;
  if (s.cursorKnown && s.cursorX == x && s.cursorY == y) return "";
  // The cheapest of the ways there. A sequence with a parameter is worked
  // out only where its shortest form (with a one-digit parameter) could
  // beat the best so far.
  std::string best;
  bool found = false;
  auto beats = [&](size_t bytes) { return !found || bytes < best.size(); };
  auto consider = [&](const std::string& candidate) {
    if (!candidate.empty() && beats(candidate.size())) {
      best = candidate;
      found = true;
    }
  };
  auto considerParam = [&](Param kind, int n) {
    if (beats(param(kind, 1).size())) consider(param(kind, n));
  };
  // From the first column of row y to column x: a move right, or the cells
  // between written again.
  auto fromColumnOne = [&](const std::string& lead) {
    if (x == 1) return consider(lead);
    std::string again = lead;
    if (rewriteFits(1, x, y, again, found ? best.size() : SIZE_MAX)) return consider(again);
    if (x == 2 && !caps_.cuf1.empty()) consider(lead + caps_.cuf1);
    if (!param(Param::right, x - 1).empty()) consider(lead + param(Param::right, x - 1));
  };
  if (s.cursorKnown) {
    int cx = s.cursorX, cy = s.cursorY;
    if (cy == y && x > cx) {
      if (x - cx == 1) consider(caps_.cuf1);
      std::string again;
      if (rewriteFits(cx, x, y, again, found ? best.size() : SIZE_MAX)) consider(again);
      considerParam(Param::right, x - cx);
    } else if (cy == y) {
      if (cx - x == 1) consider(caps_.cub1);
      if (!caps_.cr.empty()) fromColumnOne(caps_.cr);
      considerParam(Param::column, x - 1);
      considerParam(Param::left, cx - x);
    } else {
      // Down by line feeds, never past the field's last row: nothing scrolls.
      if (y > cy && caps_.newlineDown && (!found || y - cy < static_cast<int>(best.size())))
        fromColumnOne(caps_.cr + std::string(static_cast<size_t>(y - cy), '\n'));
      if (x == cx) {
        considerParam(Param::row, y - 1);
        if (y > cy) {
          considerParam(Param::down, y - cy);
        } else {
          considerParam(Param::up, cy - y);
        }
      }
    }
  } else if (s.rowKnown && y >= s.cursorY && !caps_.cr.empty()) {
    // From the margin, where terminals differ, a carriage return still
    // brings the cursor to its row's first column.
    if (y == s.cursorY) {
      fromColumnOne(caps_.cr);
    } else if (caps_.newlineDown) {
      fromColumnOne(caps_.cr + std::string(static_cast<size_t>(y - s.cursorY), '\n'));
    }
  }
  if (x == 1 && y == 1) consider(caps_.home);
  if (beats(cursorTo(1, 1).size())) consider(cursorTo(x, y));
  if (!found) best = cursorTo(x, y);
  return best;
}

void TerminfoWriter::moveCursor(int x, int y, std::string& out) {
  out += wayTo(x, y);
  shown_.cursorX = x;
  shown_.cursorY = y;
  shown_.cursorKnown = true;
}

void TerminfoWriter::inMargin() {
  shown_.cursorKnown = false;
  shown_.rowKnown = true;
}

void TerminfoWriter::putGlyph(char32_t ch, std::string& out) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (unicode_) {
    appendUtf8(ch, out);
  } else {
    out.push_back(static_cast<char>(ch));
  }
  // In the terminal's last column the cursor waits in the margin, where
  // terminals differ.
  if (++shown_.cursorX > terminalCols_) inMargin();
}

size_t TerminfoWriter::plainCost(int x1, int x2, const RowLooks& want, const Look* shown) const {
  size_t bytes = 0;
  int gap = 0;
  for (int x = x1; x <= x2; ++x) {
    const Look& look = want[static_cast<size_t>(x - 1)];
    if (sameToSee(look, shown[x - 1])) {
      ++gap;
      continue;
    }
    if (gap > 0 && bytes > 0)
      bytes += std::min(static_cast<size_t>(gap) * glyphBytes(look.ch, unicode_),
                        static_cast<size_t>(caps_.cuf[static_cast<size_t>(gap)]));
    gap = 0;
    bytes += glyphBytes(look.ch, unicode_);
  }
  return bytes;
}

bool TerminfoWriter::shiftRow(int y, const RowLooks& want, int a, int b, std::string& out) {
  constexpr int kW = Screen::kWidth;
  if (caps_.dch.empty() || caps_.ich.empty() || b - a < kShiftAtLeast) return false;
  Look* shown = &shown_.looks[at(1, y)];
  auto wantAt = [&](int x) -> const Look& { return want[static_cast<size_t>(x - 1)]; };
  // The shift by k (to the left when k > 0) under which most of the
  // changed stretch looks as it should; it must match the stretch's end
  // that it keeps.
  int changed = 0;
  for (int x = a; x <= b; ++x) changed += !sameToSee(wantAt(x), shown[x - 1]);
  if (changed < kShiftAtLeast) return false;
  // A shift is tried only where the first few cells it keeps match, and
  // counted only while it can still beat the best so far.
  auto starts = [&](int from, int step, int k) {
    for (int i = 0; i < 3; ++i)
      if (!sameToSee(wantAt(from + step * i), shown[from + step * i - 1 + k])) return false;
    return true;
  };
  int bestK = 0, bestMatches = 0;
  for (int k = 1; k <= b - a - kShiftAtLeast && b - a + 1 - k > bestMatches; ++k) {
    int left = 0, right = 0;
    if (starts(a, 1, k))
      for (int x = a; x <= b - k; ++x) left += sameToSee(wantAt(x), shown[x - 1 + k]);
    if (starts(b, -1, -k))
      for (int x = a + k; x <= b; ++x) right += sameToSee(wantAt(x), shown[x - 1 - k]);
    if (left > bestMatches) bestMatches = left, bestK = k;
    if (right > bestMatches) bestMatches = right, bestK = -k;
  }
  // Worth it only where most of the stretch is a shift.
  if (2 * bestMatches < b - a + 1 || bestK == 0) return false;
  int k = std::abs(bestK);
  // Delete k characters where what goes is, then insert k where what comes
  // in goes: what lies beyond the stretch comes back to its place, on the
  // whole line of the terminal. The cells inserted are blanks of the
  // default background where the pen has it, and unknown otherwise (some
  // terminals fill them in the default colours whatever the pen): those
  // are written.
  int deleteAt = bestK > 0 ? a : b - k + 1;
  int insertAt = bestK > 0 ? b - k + 1 : a;
  Look inserted{U'\uFFFF', -2, -2};
  if (penFillsDefault()) inserted = Look{U' ', -1, -1};
  RowLooks after;
  std::copy(shown, shown + kW, after.begin());
  for (int x = a + std::max(0, -bestK); x <= b - std::max(0, bestK); ++x)
    after[static_cast<size_t>(x - 1)] = shown[x - 1 + bestK];
  for (int x = insertAt; x < insertAt + k; ++x) after[static_cast<size_t>(x - 1)] = inserted;
  std::string deleteChars = param(Param::deleteChars, k),
              insertChars = param(Param::insertChars, k);
  // Deleting up to the terminal's last column leaves the blanks an insert
  // would bring.
  bool insertNeeded = bestK < 0 || b < terminalCols_;
  size_t overhead = deleteChars.size() + (insertNeeded ? insertChars.size() : 0) +
                    caps_.cuf[static_cast<size_t>(std::min(kW, std::abs(insertAt - deleteAt)))];
  if (overhead + plainCost(a, b, want, after.data()) >= plainCost(a, b, want, shown)) return false;
  moveTo(deleteAt, y, out);
  out += deleteChars;
  // Between the two, only what lies before the deleting stands as after:
  // the cursor moves over no other cell.
  if (bestK > 0) std::copy(after.begin(), after.begin() + (insertAt - 1), shown);
  if (insertNeeded) {
    moveTo(insertAt, y, out);
    out += insertChars;
  }
  std::copy(after.begin(), after.end(), shown);
  return true;
}

void TerminfoWriter::drawRow(int y, const RowLooks& want, std::string& out, bool mayShift, int from,
                             int to) {
  Look* shown = &shown_.looks[at(1, y)];
  constexpr int kW = Screen::kWidth;
  // The changed stretch a..b: the first and the last cells that look
  // different.
  int a = from, b = to;
  auto stretch = [&] {
    while (a <= b && sameToSee(want[static_cast<size_t>(a - 1)], shown[a - 1])) ++a;
    while (b > a && sameToSee(want[static_cast<size_t>(b - 1)], shown[b - 1])) --b;
  };
  stretch();
  if (a > b) return;
  if (mayShift && shiftRow(y, want, a, b, out)) stretch();
  if (a > b) return;
  int plainUntil = 0;
  for (int x = a; x <= b;) {
    const Look& look = want[static_cast<size_t>(x - 1)];
    if (sameToSee(look, shown[x - 1])) {
      ++x;
      continue;
    }
    if (x > plainUntil) {
      // The run of cells that look as this one, and the last of them that
      // changed: one erase or one repeated character may cost less than
      // writing them.
      int end = x, lastChanged = x;
      while (end < kW && sameToSee(want[static_cast<size_t>(end)], look)) {
        ++end;
        if (!sameToSee(want[static_cast<size_t>(end - 1)], shown[end - 1])) lastChanged = end;
      }
      int n = lastChanged - x + 1;
      bool laterChanges = lastChanged < b;
      enum class Way { plain, toLineEnd, chars, repeat } way = Way::plain;
      // A run of one changed cell costs its glyph written plainly.
      size_t best = n == 1 ? glyphBytes(look.ch, unicode_) : plainCost(x, lastChanged, want, shown);
      const std::string* eraseChars = nullptr;
      bool erasable = look.inkFree() && canEraseTo(look.bg);
      // The erase to the line's end reaches the terminal's last column.
      if (erasable && end == kW && terminalCols_ == kW && !caps_.el.empty() &&
          caps_.el.size() < best) {
        best = caps_.el.size();
        way = Way::toLineEnd;
      }
      if (erasable && n > 1) {
        eraseChars = &param(Param::eraseChars, n);
        size_t cost = eraseChars->size() + (laterChanges ? caps_.cuf[static_cast<size_t>(n)] : 0);
        if (!eraseChars->empty() && cost < best) {
          best = cost;
          way = Way::chars;
        }
      }
      const std::string* repeat = nullptr;
      if (n > 1 && look.ch < 0x80 && caps_.rep) {
        repeat = &repeatOf(look.ch, n);
        if (!repeat->empty() && repeat->size() < best) {
          best = repeat->size();
          way = Way::repeat;
        }
      }
      if (way != Way::plain) {
        moveTo(x, y, out);
        if (way == Way::repeat) {
          if (!penShows(look)) setPen(look, out);
          out += *repeat;
          shown_.cursorX += n;
          // Some emulators leave the cursor of a repeat that ends next to
          // the last column in the margin.
          if (shown_.cursorX >= terminalCols_) inMargin();
        } else {
          if (!penErasesTo(look.bg)) setPen(look, out, true);
          if (way == Way::toLineEnd) {
            out += caps_.el;
            n = kW - x + 1;
          } else {
            out += *eraseChars;
          }
        }
        Look blank = look;
        if (way != Way::repeat) blank = Look{U' ', -1, look.bg};
        std::fill(shown + x - 1, shown + x - 1 + n, blank);
        x += n;
        continue;
      }
      plainUntil = lastChanged;
    }
    moveTo(x, y, out);
    if (!penShows(look)) setPen(look, out);
    putGlyph(look.ch, out);
    shown[x - 1] = look;
    ++x;
  }
}

void TerminfoWriter::recordRow(const Screen& wanted, int y) {
  const Cell* row = &wanted.cell(1, y);
  std::copy(row, row + Screen::kWidth, shown_.cells.begin() + static_cast<long>(at(1, y)));
  shown_.stamps[static_cast<size_t>(y - 1)] = wanted.rowStamp(y);
}

void TerminfoWriter::drawAll(const Screen& wanted, std::string& out) {
  // One row's looks at a time, worked out again for drawing (from the small
  // table of looks met lately): less than the memory of all of them, which
  // a first frame would have to take from the system.
  RowLooks looks;
  // Where the terminal erases in the pen's background and is no larger than
  // the field, it is cleared in the background most blanks have.
  int clearBg = -1;
  if (caps_.bce && terminalCols_ == Screen::kWidth && terminalRows_ == Screen::kHeight) {
    std::array<int, 257> count{};
    for (int y = 1; y <= Screen::kHeight; ++y) {
      const Cell* row = &wanted.cell(1, y);
      Look look;
      for (int x = 0; x < Screen::kWidth; ++x) {
        if (x == 0 || !sameCell(row[x], row[x - 1])) look = lookOf(row[x]);
        if (look.inkFree()) ++count[static_cast<size_t>(look.bg + 1)];
      }
    }
    clearBg = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin()) - 1;
  }
  if (!shown_.penKnown) {
    out += caps_.sgr0;
    shown_.pen = Pen{};
    shown_.penKnown = true;
  }
  const Look blank{U' ', -1, clearBg};
  if (!penErasesTo(clearBg)) setPen(blank, out, true);
  if (!clearedOnce_ || caps_.ed.empty()) {
    out += clearing();
    shown_.cursorX = shown_.cursorY = 1;
  } else {
    // The first cell a blank in the pen, everything after it erased.
    moveTo(1, 1, out);
    out += ' ';
    out += caps_.ed;
    shown_.cursorX = 2;
  }
  shown_.cursorKnown = true;
  shown_.looks.fill(Look{U' ', -1, clearBg});
  shown_.valid = true;
  // The questions follow the clearing: a probe written before it would be
  // on the screen the clearing pushes into a tmux pane's history. The
  // probe's cells are then unknown, so the rows below write them again.
  if (!probe_.sent) {
    out += questions();
    if (probe_.awaitingPosition && caps_.repClaimed)
      std::fill_n(&shown_.looks[at(1, 2)], 3, Look{U'\uFFFF', -2, -2});
  }
  for (int y = 1; y <= Screen::kHeight; ++y) {
    looksOfRow(wanted, y, looks);
    drawRow(y, looks, out, false);
    recordRow(wanted, y);
  }
}

namespace {

// What drawing the looks w over shown costs, near enough to weigh one way
// against another: a byte a changed cell, a run of changed blanks of one
// background no more than erasing it.
// Once it is above limit, that is all it says. Only columns from..to-1
// (0-based) are weighed: outside them the caller knows w looks as shown.
size_t drawEstimate(const CellLook* w, const CellLook* shown, size_t limit = SIZE_MAX, int from = 0,
                    int to = Screen::kWidth) {
  constexpr size_t kEraseBytes = 10;
  size_t bytes = 0, run = 0;
  for (int x = from; x < to && bytes <= limit; ++x) {
    if (lookAlike(w[x], shown[x])) {
      run = 0;
    } else if (run > 0 && w[x].inkFree() && w[x] == w[x - 1]) {
      bytes += ++run <= kEraseBytes ? 1 : 0;
    } else {
      run = w[x].inkFree() ? 1 : 0;
      ++bytes;
    }
  }
  return bytes;
}

}  // namespace

void TerminfoWriter::scrollRows(const Screen& wanted, int erasedFrom,
                                std::array<RowLooks, Screen::kHeight>& want,
                                std::array<bool, Screen::kHeight>& rowChanged, std::string& out) {
  constexpr int kH = Screen::kHeight, kW = Screen::kWidth;
  // Deleting and inserting lines moves whole lines of the terminal: only
  // where it is the field's width.
  if (caps_.dl1.empty() || terminalCols_ != kW) return;
  auto shownRow = [this](int y) { return &shown_.looks[at(1, y)]; };
  auto changed = [&](int y) { return rowChanged[static_cast<size_t>(y - 1)]; };
  // What row y should show: its looks where it changed, else what it shows.
  auto wantRow = [&](int y) -> const Look* {
    return changed(y) ? want[static_cast<size_t>(y - 1)].data() : shownRow(y);
  };
  // The line that comes in is a blank of the default background, which the
  // pen is given first where it has another.
  RowLooks blank;
  blank.fill(Look{U' ', -1, -1});
  // Each row's estimates, worked out once: drawn over what it shows, over
  // what the row below it shows, and over a blank line. No band moved
  // changes those of the rows still to be weighed, below it.
  std::array<int, kH> overItself, overBelow, overBlank;
  overItself.fill(-1);
  overBelow.fill(-1);
  overBlank.fill(-1);
  auto estimate = [](int& known, auto&& work) {
    if (known < 0) known = static_cast<int>(work());
    return static_cast<size_t>(known);
  };
  auto here = [&](int y) {
    return estimate(overItself[static_cast<size_t>(y - 1)], [&]() -> size_t {
      // Outside its span a changed row looks as it is shown.
      const Span& span = spans_[static_cast<size_t>(y - 1)];
      return changed(y) ? drawEstimate(wantRow(y), shownRow(y), SIZE_MAX, span.from - 1, span.to)
                        : 0;
    });
  };
  // Row y should hold the cells row y+1 was drawn from: it looks as row
  // y+1 shows, as long as nothing has been erased there since (a row shows
  // what its cells look like when a frame begins, and only the erase below
  // has changed what rows show so far).
  auto cellsOfBelow = [&](int y) {
    return y + 1 < erasedFrom &&
           std::memcmp(&wanted.cell(1, y), &shown_.cells[at(1, y + 1)], sizeof(Cell) * kW) == 0;
  };
  // Above what the row costs where it is, and 8 more, it ends a band:
  // beyond that it need not be counted.
  auto below = [&](int y) {
    return estimate(overBelow[static_cast<size_t>(y - 1)], [&]() -> size_t {
      return cellsOfBelow(y) ? 0 : drawEstimate(wantRow(y), shownRow(y + 1), here(y) + 8);
    });
  };
  auto fromBlank = [&](int y) {
    return estimate(overBlank[static_cast<size_t>(y - 1)],
                    [&] { return drawEstimate(wantRow(y), blank.data()); });
  };
  auto showsAsBelow = [&](int y) {
    const Look* w = wantRow(y);
    const Look* s = shownRow(y + 1);
    if (!cellsOfBelow(y))
      for (int x = 0; x < kW; ++x)
        if (!sameToSee(w[x], s[x])) return false;
    overBelow[static_cast<size_t>(y - 1)] = 0;
    return true;
  };
  for (int top = 1; top < kH; ++top) {
    // A band starts at a changed row that should show exactly what the row
    // below it shows; it may end at any row below, each row but the last
    // then drawn over what the row below it showed.
    if (!changed(top) || !showsAsBelow(top)) continue;
    long bestSaving = 0;
    int bestBottom = 0;
    size_t sumBelow = 0, sumHere = 0;
    size_t fixed =
        (penFillsDefault() ? 0 : caps_.sgr0.size()) + cursorTo(1, top).size() + caps_.dl1.size();
    for (int bottom = top + 1; bottom <= kH; ++bottom) {
      int y = bottom - 1;
      // A row that would cost more moved than left ends the band.
      if (below(y) > here(y) + 8) break;
      sumBelow += below(y);
      sumHere += here(y);
      // Rows below the band come back by the line inserted at its foot; the
      // field's last row has none below it but the terminal's own blanks.
      if (bottom < kH && caps_.il1.empty()) continue;
      size_t insert = bottom < kH ? cursorTo(1, bottom).size() + caps_.il1.size() : 0;
      size_t after = fixed + insert + sumBelow + fromBlank(bottom);
      size_t before = sumHere + here(bottom);
      long saving = static_cast<long>(before) - static_cast<long>(after);
      if (saving > bestSaving) {
        bestSaving = saving;
        bestBottom = bottom;
      }
    }
    if (bestBottom == 0) continue;
    int bottom = bestBottom;
    // Every row of the band is drawn afterwards: those that had not
    // changed should show what they show now. A row that should show what
    // the row below it showed, cell for cell, is right once the band has
    // moved: nothing of it is looked at again.
    for (int y = top; y <= bottom; ++y) {
      bool rightOnceMoved = y < bottom && overBelow[static_cast<size_t>(y - 1)] == 0;
      spans_[static_cast<size_t>(y - 1)] = rightOnceMoved ? Span{1, 0} : Span{};
      if (changed(y)) continue;
      std::copy(shownRow(y), shownRow(y) + kW, want[static_cast<size_t>(y - 1)].begin());
      rowChanged[static_cast<size_t>(y - 1)] = true;
    }
    if (!penFillsDefault()) setPen(blank[0], out, true);
    moveTo(1, top, out);
    out += caps_.dl1;
    if (bottom < kH) {
      moveTo(1, bottom, out);
      out += caps_.il1;
    }
    std::copy(shownRow(top + 1), shownRow(bottom) + kW, shownRow(top));
    std::copy(blank.begin(), blank.end(), shownRow(bottom));
    top = bottom;
  }
}

int TerminfoWriter::eraseBelow(const std::array<RowLooks, Screen::kHeight>& want,
                               const std::array<bool, Screen::kHeight>& rowChanged,
                               std::string& out) {
  constexpr int kW = Screen::kWidth, kH = Screen::kHeight;
  if (caps_.ed.empty()) return kH + 1;
  // What cell i (0-based, in reading order) should show.
  auto wantAt = [&](int i) -> const Look& {
    size_t y = static_cast<size_t>(i / kW);
    return rowChanged[y] ? want[y][static_cast<size_t>(i % kW)]
                         : shown_.looks[static_cast<size_t>(i)];
  };
  const int bg = wantAt(kCells - 1).bg;
  if (!wantAt(kCells - 1).inkFree() || !canEraseTo(bg)) return kH + 1;
  // The erase reaches the terminal's end, beyond a field smaller than it,
  // where only the terminal's own background belongs.
  if (bg >= 0 && (terminalCols_ != kW || terminalRows_ != kH)) return kH + 1;
  // The blanks from `from` on, and the first and last of them that the
  // terminal does not show yet.
  int from = kCells, first = -1, last = -1;
  while (from > 0) {
    const Look& look = wantAt(from - 1);
    if (!look.inkFree() || look.bg != bg) break;
    --from;
    if (!rowChanged[static_cast<size_t>(from / kW)] ||
        sameToSee(look, shown_.looks[static_cast<size_t>(from)]))
      continue;
    if (last < 0) last = from;
    first = from;
  }
  // Within a row, erasing to its end or of n characters does as well.
  if (first < 0 || first / kW == last / kW) return kH + 1;
  // From the first cell to erase, or from the start of its row where that
  // is among the blanks and the cursor gets there for less.
  int start = std::max(first, 1);
  int rowStart = first - first % kW;
  if (rowStart >= from && rowStart > 0 &&
      wayTo(1, rowStart / kW + 1).size() < wayTo(start % kW + 1, start / kW + 1).size())
    start = rowStart;
  if (!penErasesTo(bg)) setPen(Look{U' ', -1, bg}, out, true);
  moveTo(start % kW + 1, start / kW + 1, out);
  out += caps_.ed;
  std::fill(shown_.looks.begin() + start, shown_.looks.end(), Look{U' ', -1, bg});
  return start / kW + 1;
}

const std::string& TerminfoWriter::frame(const Screen& wanted, bool everything) {
  std::string& out = out_;
  out.clear();
  if (everything || !shown_.valid) {
    drawAll(wanted, out);
    moveTo(wanted.cursorColumn(), wanted.cursorRow(), out);
    return out;
  }
  // Only the rows written since they were drawn, and in them only the cells
  // that are not the ones drawn, can look different: those between the
  // first and the last of them.
  std::array<bool, Screen::kHeight> rowChanged{};
  int changedCells = 0;
  for (int y = 1; y <= Screen::kHeight; ++y) {
    if (wanted.rowStamp(y) == shown_.stamps[static_cast<size_t>(y - 1)]) continue;
    const Cell* row = &wanted.cell(1, y);
    const Cell* drawn = &shown_.cells[at(1, y)];
    int first = 0, last = Screen::kWidth - 1;
    while (first <= last && sameCell(row[first], drawn[first])) ++first;
    if (first > last) {
      shown_.stamps[static_cast<size_t>(y - 1)] = wanted.rowStamp(y);
      continue;
    }
    while (sameCell(row[last], drawn[last])) --last;
    for (int x = first; x <= last; ++x) changedCells += !sameCell(row[x], drawn[x]);
    rowChanged[static_cast<size_t>(y - 1)] = true;
    spans_[static_cast<size_t>(y - 1)] = Span{first + 1, last + 1};
  }
  // A change of most of the screen may cost less from a cleared terminal.
  std::unique_ptr<Shown> cleared;
  std::string fromClear;
  if (changedCells >= kCells / 4) {
    auto before = std::make_unique<Shown>(shown_);
    drawAll(wanted, fromClear);
    moveTo(wanted.cursorColumn(), wanted.cursorRow(), fromClear);
    cleared = std::make_unique<Shown>(shown_);
    shown_ = *before;
  }
  // The looks of the rows to draw, in a buffer kept from frame to frame.
  if (!wantRows_) wantRows_ = std::make_unique<std::array<RowLooks, Screen::kHeight>>();
  std::array<RowLooks, Screen::kHeight>& want = *wantRows_;
  int rowsChanged = 0;
  for (int y = 1; y <= Screen::kHeight; ++y) {
    if (!rowChanged[static_cast<size_t>(y - 1)]) continue;
    // A cell that is the one drawn looks as the terminal shows it.
    const Cell* row = &wanted.cell(1, y);
    const Cell* drawn = &shown_.cells[at(1, y)];
    const Look* seen = &shown_.looks[at(1, y)];
    RowLooks& looks = want[static_cast<size_t>(y - 1)];
    const auto [from, to] = spans_[static_cast<size_t>(y - 1)];
    std::copy(seen, seen + from - 1, looks.begin());
    std::copy(seen + to, seen + Screen::kWidth, looks.begin() + to);
    for (size_t x = static_cast<size_t>(from - 1); x < static_cast<size_t>(to); ++x) {
      looks[x] = sameCell(row[x], drawn[x])              ? seen[x]
                 : x > 0 && sameCell(row[x], row[x - 1]) ? looks[x - 1]
                                                         : lookOf(row[x]);
    }
    ++rowsChanged;
  }
  int erasedFrom = rowsChanged >= 2 ? eraseBelow(want, rowChanged, out) : Screen::kHeight + 1;
  if (rowsChanged >= 3) scrollRows(wanted, erasedFrom, want, rowChanged, out);
  for (int y = 1; y <= Screen::kHeight; ++y) {
    if (!rowChanged[static_cast<size_t>(y - 1)]) continue;
    const Span& span = spans_[static_cast<size_t>(y - 1)];
    drawRow(y, want[static_cast<size_t>(y - 1)], out, true, span.from, span.to);
    recordRow(wanted, y);
  }
  moveTo(wanted.cursorColumn(), wanted.cursorRow(), out);
  if (cleared && fromClear.size() < out.size()) {
    shown_ = *cleared;
    out.swap(fromClear);
  }
  return out;
}

std::string TerminfoWriter::clearing() {
  bool first = !clearedOnce_;
  clearedOnce_ = true;
  if (first || caps_.ed.empty()) return caps_.clear;
  // The first cell a blank in the pen, everything after it erased, and
  // the cursor home again.
  return cursorTo(1, 1) + " " + caps_.ed + cursorTo(1, 1);
}

void TerminfoWriter::resized(int terminalCols, int terminalRows) {
  terminalCols_ = terminalCols;
  terminalRows_ = terminalRows;
  shown_.valid = false;
  shown_.cursorKnown = shown_.rowKnown = false;
}

std::string TerminfoWriter::park() {
  std::string out;
  if (!shown_.penKnown || !(shown_.pen == Pen{})) out += caps_.sgr0;
  shown_.pen = Pen{};
  shown_.penKnown = false;
  shown_.cursorKnown = shown_.rowKnown = false;
  shown_.valid = false;
  return out;
}

std::string TerminfoWriter::leaving(int x, int y) {
  std::string out;
  if (!shown_.penKnown || !(shown_.pen == Pen{})) out += caps_.sgr0;
  shown_.pen = Pen{};
  shown_.penKnown = true;
  if (x >= 1 && y >= 1 && x <= Screen::kWidth && y <= Screen::kHeight) {
    moveTo(x, y, out);
  } else {
    out += cursorTo(x, y);
  }
  return out + park();
}

}  // namespace pf
