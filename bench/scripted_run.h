// SPDX-License-Identifier: MIT
// A program driven by a script in a pseudo-terminal, every byte it sends
// to its terminal kept, cut at its own writes, each write named after the
// screen it belongs to: the script says what its keys lead to, and waits
// to see it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "process_watch.h"
#include "pty_terminal.h"

namespace pf::bench {

// How ncurses is asked for the same change.
enum class PeerDraw {
  change,   // a refresh from the picture before to the picture after
  first,    // a curses program's first refresh, its start included
  repaint,  // a whole repaint, as after the window changed size
  leave,    // a refresh and the end of curses (endwin), for the program's last write
};

struct NamedFrame {
  Frame frame;
  std::string kind;    // the kind of screen, for the figures by kind
  std::string screen;  // the screen in words, with the key that led to it
  PeerDraw peer = PeerDraw::change;
};

struct Recording {
  std::string program;             // in words: "standard game"
  std::string term;                // the terminal type it ran on
  std::vector<NamedFrame> frames;  // each of its writes, from its start to its end
  std::string bytes;               // everything it sent, in order
};

class ScriptedRun {
 public:
  // Where one frame ends and the next begins.
  enum class Cut {
    // At the end of each of the program's writes: for a program that
    // sends each frame in one write. Each write is marked by write_marks,
    // loaded into the program (its settings are added to the options), the
    // marks kept in the folder.
    atWrites,
    // At a quiet of a few milliseconds: for a program (a curses program)
    // that sends a frame in many writes.
    atQuiet,
  };
  ScriptedRun(std::string program, e2e::PtyOptions options, const std::filesystem::path& folder,
              Cut cut = Cut::atWrites);
  ~ScriptedRun();
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  e2e::PtyTerminal& terminal() { return *t_; }

  // What the frames from here on belong to: the keys about to be sent and
  // the screens they lead to. A frame held back by before() is its first.
  void screen(std::string kind, std::string name, PeerDraw peer = PeerDraw::change);
  void send(std::string_view keys) { t_->send(keys); }
  // The frames until cond holds, the frame that makes it hold included;
  // throws Failure, with the screen, when it does not hold in time.
  void through(const std::string& what, const std::function<bool()>& cond,
               double timeoutMs = kLongestStepMs);
  // The same, but the frame that makes cond hold begins the next screen.
  void before(const std::string& what, const std::function<bool()>& cond,
              double timeoutMs = kLongestStepMs);
  // Every frame for a while.
  void during(double ms);
  // Keys typed one at a time, as a player types: each once the frame that
  // echoes the one before has come.
  void type(std::string_view keys);
  // The window changes size.
  void resize(int rows, int cols);
  // Every frame up to the program's end, which must end with status 0.
  // Cut at writes, it throws Failure when a byte the program sent is in
  // none of its whole writes, or when the replay of its writes does not
  // show what the terminal showed.
  Recording finish();

  static constexpr double kLongestStepMs = 40000;

 private:
  struct Resize {
    int64_t at;  // the bytes received before it
    int rows, cols;
  };
  void recordUntil(const std::string& what, const std::function<bool()>& cond, double timeoutMs,
                   bool holdLast);
  void keep(Frame f);
  std::vector<NamedFrame> cutIntoWrites() const;

  std::string program_, term_;
  Cut cut_;
  std::filesystem::path marks_;
  std::unique_ptr<e2e::PtyTerminal> t_;
  Watch w_;
  std::vector<NamedFrame> seen_;  // frames as seen live: a quiet ends one
  std::vector<Resize> resizes_;
  std::string kind_ = "first frame", name_ = "the program's start";
  PeerDraw peer_ = PeerDraw::first;
  std::vector<Frame> held_;
};

// The frame's name for a maintainer: its screen, its place among the
// screen's frames and what it writes (the longest text among the rows it
// changes).
std::string frameName(const NamedFrame& f, int index, int ofScreen);

}  // namespace pf::bench
