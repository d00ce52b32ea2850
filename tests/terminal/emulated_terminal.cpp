// SPDX-License-Identifier: MIT
#include "emulated_terminal.h"

#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <sstream>

#include "terminal/pc_charset.h"
#include "terminal/terminfo.h"

namespace pf::test {

namespace {

// Plays a terminal that does less than its description claims, on top of libvterm. Output is cut
// into plain text and escape sequences; those the model gets wrong are dropped, answered here or
// wrapped in a change of background, and the rest reach libvterm as they came. Its answers and
// those made here gather in one string until taken. The checking side compares the resulting cells
// with the wanted screen, and the drawing side feeds the answers back to the writer, drawing again
// when one calls for it.
void collectAnswer(const char* bytes, size_t len, void* user) {
  static_cast<std::string*>(user)->append(bytes, len);
}

// The default test comes first because libvterm marks a default colour with a flag beside its
// indexed or RGB kind, so the later test alone would take it for an ordinary colour.
int colourIndex(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

}  // namespace

EmulatedTerminal::EmulatedTerminal(const char* term, bool unicode, const TerminalModel& model,
                                   int cols, int rows)
    : model_(model), cols_(cols) {
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ok_ = terminfo::load(term, devNull);
  ::close(devNull);
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, unicode ? 1 : 0);
  vterm_output_set_callback(vt_, collectAnswer, &answers_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
  state_ = vterm_obtain_state(vt_);
}

EmulatedTerminal::~EmulatedTerminal() {
  vterm_free(vt_);
  if (ok_) terminfo::unload();
}

ColourDepth EmulatedTerminal::depth() const {
  return depthForColours(terminfo::number(terminfo::Num::colours));
}

std::string EmulatedTerminal::takeAnswers() {
  std::string out;
  out.swap(answers_);
  return out;
}

void EmulatedTerminal::pass(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Reads the background from libvterm's own pen, so everything sent before must already have been
// passed on. Index 4 is put back as 44, index 12 as 104 and index 200 as 48;5;200; the foreground
// and other attributes stay as they are.
void EmulatedTerminal::inDefaultColours(std::string_view sequence) {
  VTermValue pen;
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &pen);
  const VTermColor& c = pen.color;
  std::string back = "\x1b[49m";
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    int i = c.indexed.idx;
    back = "\x1b[" +
           (i < 8    ? "4" + std::to_string(i)
            : i < 16 ? "10" + std::to_string(i - 8)
                     : "48;5;" + std::to_string(i)) +
           "m";
  } else if (VTERM_COLOR_IS_RGB(&c) && !VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    back = "\x1b[48;2;" + std::to_string(c.rgb.red) + ";" + std::to_string(c.rgb.green) + ";" +
           std::to_string(c.rgb.blue) + "m";
  }
  pass("\x1b[49m");
  pass(sequence);
  pass(back);
}

void EmulatedTerminal::sequence(std::string_view bytes, char privateMark, char final) {
  if (privateMark == '>' && final == 'c' && model_.type != 0) {
    // libvterm does not see this query, so one answer comes back and not two.
    answers_ += "\x1b[>" + std::to_string(model_.type) + ";40900;0c";
    return;
  }
  if (privateMark == 0) {
    if (final == 'J') {
      // Cuts off ESC [ and the final byte: \x1b[2J leaves "2", and \x1b[J leaves nothing, which
      // means 0. The cursor is looked at before the erase is passed on.
      std::string_view n = bytes.substr(2, bytes.size() - 3);
      bool fromFirstCell = (n.empty() || n == "0") && cursorRow() == 1 && cursorColumn() == 1;
      if (fromFirstCell || n == "2" || n == "3") ++wholeScreenErases_;
    }
    if (final == 'b' && !model_.repeats) return;
    bool inDefault = (final == '@' && !model_.insertsInPen) ||
                     (final == 'P' && !model_.deletesInPen) ||
                     (std::strchr("LMST", final) != nullptr && !model_.scrollsInPen) ||
                     (std::strchr("JKX", final) != nullptr && !model_.erasesInPen);
    if (inDefault) return inDefaultColours(bytes);
  }
  pass(bytes);
}

void EmulatedTerminal::show(std::string_view bytes) {
  std::string plain;
  // Text is passed on in runs, but it must go out before any sequence is handled, since that
  // handling reads libvterm's pen and cursor.
  auto flush = [&] {
    pass(plain);
    plain.clear();
  };
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (pending_.empty()) {
      if (b == 0x1b) {
        flush();
        pending_ = c;
      } else if ((b == '\n' || b == '\v' || b == '\f') && !model_.scrollsInPen) {
        flush();
        inDefaultColours(std::string(1, c));  // a line feed on the last row scrolls
      } else {
        plain += c;
      }
      continue;
    }
    pending_ += c;
    bool csi = pending_[1] == '[';
    // The [ itself lies in the range of final bytes, so without this test ESC [ would count as a
    // finished sequence.
    if (pending_.size() == 2 && csi) continue;
    if (b >= 0x20 && b <= (csi ? 0x3F : 0x2F)) continue;  // parameters, intermediates
    if (!csi) {
      // The length tells ESC D, an index, from a sequence with an intermediate byte such as ESC (
      // B, which ends only at its third byte.
      bool index = pending_.size() == 2 && std::strchr("DEM", c) != nullptr;
      if (index && !model_.scrollsInPen) {
        inDefaultColours(pending_);
      } else {
        pass(pending_);
      }
    } else if (b >= 0x40 && b <= 0x7E) {
      char mark = std::strchr("<=>?", pending_[2]) != nullptr ? pending_[2] : 0;
      sequence(pending_, mark, c);
    } else {
      pass(pending_);  // a control byte inside a sequence: as it came
    }
    pending_.clear();
  }
  // Only an unfinished escape sequence outlives the call; text goes out now, so cells and cursor
  // are current on return.
  flush();
}

EmulatedTerminal::Shown EmulatedTerminal::cell(int x, int y) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c);
  Shown s;
  s.ch = c.chars[0] == 0 ? U' ' : c.chars[0];
  s.fg = colourIndex(c.fg, true);
  s.bg = colourIndex(c.bg, false);
  s.bold = c.attrs.bold;
  s.reverse = c.attrs.reverse;
  s.blink = c.attrs.blink;
  return s;
}

int EmulatedTerminal::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

int EmulatedTerminal::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

std::string differences(const EmulatedTerminal& t, const Screen& screen, const ColourTable& table,
                        bool unicode) {
  std::ostringstream out;
  int shown = 0;
  for (int y = 1; y <= Screen::kHeight; ++y) {
    for (int x = 1; x <= Screen::kWidth; ++x) {
      const Cell& cell = screen.cell(x, y);
      TerminalColours want = table.colours(cell.attr);
      uint8_t code = want.invisible ? ' ' : cell.ch;
      char32_t ch = unicode ? pcToUnicode(code) : static_cast<char32_t>(pcToAscii(code));
      EmulatedTerminal::Shown got = t.cell(x, y);
      bool same = got.ch == ch && got.bg == want.bg && got.reverse == want.reverse;
      // Foreground, bold and blink count only where they can be seen: a blank wanted as 7 on 1 may
      // show as 2 on 1, but not when reversed, since reverse video fills the cell with the
      // foreground.
      if (same && (ch != U' ' || want.reverse)) {
        same = got.fg == want.fg && got.bold == want.bold && got.blink == want.blink;
      }
      if (same) continue;
      // Mismatches past the fifth are still counted: eight of them give five lines and "and 3 more
      // cells".
      if (++shown > 5) continue;
      out << "(" << x << "," << y << "): wanted U+" << std::hex << unsigned(ch) << std::dec << " "
          << want.fg << "/" << want.bg << (want.bold ? " bold" : "")
          << (want.reverse ? " reverse" : "") << (want.blink ? " blink" : "") << ", shows U+"
          << std::hex << unsigned(got.ch) << std::dec << " " << got.fg << "/" << got.bg
          << (got.bold ? " bold" : "") << (got.reverse ? " reverse" : "")
          << (got.blink ? " blink" : "") << "\n";
    }
  }
  if (shown > 5) out << "and " << shown - 5 << " more cells\n";
  if (t.cursorRow() != screen.cursorRow() || t.cursorColumn() != screen.cursorColumn()) {
    out << "cursor at (" << t.cursorColumn() << "," << t.cursorRow() << "), wanted ("
        << screen.cursorColumn() << "," << screen.cursorRow() << ")\n";
  }
  return out.str();
}

// Members are set up in the order the struct declares them, and terminal must come before table
// and writer: the colour depth and the test for origPair ask the description it loads.
WriterOnTerminal::WriterOnTerminal(const char* term, bool unicode, const TerminalModel& model)
    : terminal(term, unicode, model),
      table(terminal.depth()),
      unicode(unicode),
      writer(table, unicode, terminfo::has(terminfo::Str::origPair), terminal.cols()),
      replies(unicode) {}

std::string WriterOnTerminal::draw(const Screen& screen, bool everything) {
  std::string bytes = writer.frame(screen, everything);
  terminal.show(bytes);
  bytesSent += bytes.size();
  replies.feed(terminal.takeAnswers());
  // Answers that the drawing again brings are not read in this loop; they wait in the terminal for
  // the next draw.
  while (replies.hasReply()) {
    if (!writer.heard(replies.takeReply())) continue;
    std::string again = writer.frame(screen, true);
    terminal.show(again);
    bytesSent += again.size();
  }
  return bytes;
}

}  // namespace pf::test
