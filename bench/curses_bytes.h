// SPDX-License-Identifier: MIT
// The peer for bytes to the terminal: what ncurses itself sends to bring a
// terminal of the same type from one picture to the next. A curses screen
// of the type, writing into a file, is shown the picture before (its bytes
// not counted) and then the picture after; its refresh is counted. A blank
// shows only its background, so its colour pair is the program's to choose:
// each peer chooses one way, and the figures take the cheapest. One peer at
// a time: ncurses sends nothing for a screen once another has been deleted.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "repaint_cost.h"

struct screen;

namespace pf::bench {

class CursesPeer {
 public:
  // The colour pair a blank is drawn with.
  enum class Blanks {
    asShown,         // as the terminal shows it, foreground and all
    onItself,        // its background on itself, as the programs' curses fallback
    asTheCellBefore  // the pen of the cell before it on the row, where that has its background
  };
  static constexpr Blanks kAllBlanks[] = {Blanks::asShown, Blanks::onItself,
                                          Blanks::asTheCellBefore};

  // Throws Failure when ncurses does not know the type.
  CursesPeer(const std::string& term, Blanks blanks);
  ~CursesPeer();
  CursesPeer(const CursesPeer&) = delete;
  CursesPeer& operator=(const CursesPeer&) = delete;

  // The bytes of a curses program's first refresh that shows the picture:
  // everything it sends from its start, the clearing included; sent, when
  // given, gets them.
  static size_t firstFrame(const std::string& term, Blanks blanks, const Picture& after,
                           std::string* sent = nullptr);
  // The bytes of the refresh that brings the terminal from before to after.
  size_t change(const Picture& before, const Picture& after);
  // The bytes of a whole repaint of after, as after a change of the
  // window's size, the terminal showing before.
  size_t repaint(const Picture& before, const Picture& after);
  // The bytes of the refresh from before to after and of the end of curses
  // (endwin), which gives the terminal back; the peer draws no more.
  size_t leave(const Picture& before, const Picture& after);
  // The type's sequences that hide and show the cursor (civis, cnorm,
  // cvvis), which a curses program sends when it sets the cursor's
  // visibility and the peer never does.
  std::vector<std::string> cursorVisibility() const;
  // The bytes that the last change, repaint or leave sent.
  std::string lastSent() const;

 private:
  void draw(const Picture& p);
  size_t written() const;
  std::string sentSince(size_t from) const;
  short pairFor(int fg, int bg);

  std::string term_;
  Blanks blanks_;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  ::screen* screen_ = nullptr;
  size_t lastFrom_ = 0;  // where the last change, repaint or leave began in the file
  bool left_ = false;
  std::map<std::pair<int, int>, short> pairs_;
};

struct Recording;

// What ncurses sends for each write of a recording, as the bytes: ncurses
// shown each picture cell by cell on a curses screen of the recording's
// terminal type that follows the whole recording (a program's first
// refresh for its first write, a whole repaint after a change of size, the
// end of curses with its last), for each write the least of the ways to
// draw blanks.
std::vector<std::string> cursesFrames(const Recording& r);

// Bytes to the terminal as text: control characters as escapes (\E for
// escape, \xNN for the others), the rest as sent.
std::string escaped(const std::string& bytes);

}  // namespace pf::bench
