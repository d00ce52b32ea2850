// SPDX-License-Identifier: MIT
#include "whole_game_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "curses_bytes.h"
#include "figure_table.h"
#include "scripted_game.h"

namespace pf::bench {

namespace {

// Plays the scripted games on three terminal types, lets ncurses draw the same frames, and reports
// how many bytes each side needed. The games run at once and are then grouped by terminal. For
// each group addFigures has compare pair every frame with its ncurses bytes, and feeds each pair
// into three running sums: its kind, its game and the whole terminal. The table rows and their
// verdicts come from those sums, so all frames must be taken in before the first row is added. The
// lists that name single frames follow below the table.
constexpr double kFrameGoal = 1.0;  // no frame may send more than ncurses
constexpr double kKindGoal = 0.9;   // nor any kind of screen more than this
constexpr size_t kListedFrames = 40;

// When ncurses sends nothing there is no quotient: a silent game frame counts as 0, and one that
// sent anything as infinity, which fails both goals and sorts first. Neither case yields a NaN,
// which the sort by ratio could not order.
double ratioOf(int64_t sent, int64_t curses) {
  if (curses > 0) return static_cast<double>(sent) / static_cast<double>(curses);
  return sent > 0 ? std::numeric_limits<double>::infinity() : 0;
}

std::string times(double ratio) {
  return (std::isinf(ratio) ? std::string("∞") : fixed(ratio, 2)) + " ×";
}

// One frame beside what ncurses sends for it.
struct Compared {
  std::string game, kind, name;
  int64_t sent = 0, curses = 0;
  std::string sentBytes, cursesBytes;
  double ratio() const { return ratioOf(sent, curses); }
  std::string line() const {
    return "  " + times(ratio()) + "  " + game + ": " + name + " (" + std::to_string(sent) +
           " B, ncurses " + std::to_string(curses) + " B)";
  }
  std::vector<std::string> bytesLines() const {
    return {"      the program: " + escaped(sentBytes),
            "      ncurses:     " + escaped(cursesBytes)};
  }
};

// Needs cursesFrames to give one entry per recorded frame in the same order, since both are
// indexed by j. Frames are numbered within a run of neighbours on one screen: screens 5, 5, 5, 8
// become 1 of 3, 2 of 3, 3 of 3 and 1 of 1. A screen that comes back later starts a new run.
std::vector<Compared> compare(const Recording& g) {
  std::vector<std::string> curses = cursesFrames(g);
  std::vector<Compared> out;
  for (size_t i = 0; i < g.frames.size();) {
    // The run of frames of one screen, each named with its place in it.
    size_t end = i;
    while (end < g.frames.size() && g.frames[end].screen == g.frames[i].screen) ++end;
    for (size_t j = i; j < end; ++j) {
      const NamedFrame& f = g.frames[j];
      out.push_back(
          {g.program, f.kind, frameName(f, static_cast<int>(j - i + 1), static_cast<int>(end - i)),
           f.frame.bytes, static_cast<int64_t>(curses[j].size()),
           g.bytes.substr(static_cast<size_t>(f.frame.offset), static_cast<size_t>(f.frame.bytes)),
           curses[j]});
    }
    // Frame i matches its own screen, so end is at least i + 1 and the loop moves on.
    i = end;
  }
  return out;
}

// Which of the sequences that some terminals do without the game sent, by
// their final bytes: what the bytes above were drawn with.
std::string sequencesSent(const std::string& bytes) {
  struct Count {
    const char* name;
    const char* finals;
    int n = 0;
  } counts[] = {{"repeat (rep)", "b"},         {"insert/delete characters", "@P"},
                {"insert/delete lines", "LM"}, {"scroll region", "r"},
                {"erase (el, ech)", "KX"},     {"clear (ed)", "J"}};
  // Each ESC [ starts a sequence; its parameters are skipped to reach the final byte. The range
  // '0' to ';' takes in digits, colon and semicolon, so ESC [ 2 ; 20 r stops at r and counts as a
  // scroll region. One cut off at the end of the bytes counts nowhere.
  for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= ';') ++j;
    for (Count& c : counts)
      if (j < bytes.size() && std::strchr(c.finals, bytes[j]) != nullptr) ++c.n;
  }
  std::string out;
  for (const Count& c : counts)
    out += (out.empty() ? "" : ", ") + std::string(c.name) + " " + std::to_string(c.n);
  return out;
}

// The ratio is that of the sums, not the mean of the frames' ratios: 10 B against 100 and 30 B
// against 20 give 40 / 120, or 0.33, where the mean would be 0.80. A small bad frame can vanish in
// that, so the worst one is kept beside it.
struct Totals {
  int64_t sent = 0, curses = 0;
  int frames = 0;
  std::optional<Compared> worst;
  void take(const Compared& c) {
    sent += c.sent;
    curses += c.curses;
    ++frames;
    // The strict comparison keeps the earliest of equally bad frames.
    if (!worst || c.ratio() > worst->ratio()) worst = c;
  }
  double ratio() const { return ratioOf(sent, curses); }
  std::string figure() const {
    return times(ratio()) + " ncurses (" + std::to_string(sent) + " B against " +
           std::to_string(curses) + " B)";
  }
};

// The games must hold at least one frame between them, as all.worst is read without a check.
void addFigures(const std::string& term, const std::vector<Recording>& games) {
  section("Bytes of whole scripted games beside ncurses, " + term +
          " (every frame; ncurses draws each screen cell by cell)");
  std::vector<std::string> kinds;  // in the order they first come
  std::vector<Totals> byKind;
  std::vector<Compared> above;
  Totals all;
  std::vector<std::pair<std::string, Totals>> byGame;
  for (const Recording& g : games) {
    Totals game;
    for (const Compared& c : compare(g)) {
      // Setting the variable to any value, even an empty one, turns this on.
      if (std::getenv("BENCH_VERBOSE") != nullptr) {
        std::cerr << term << " " << c.line() << "\n";
        if (c.ratio() > kFrameGoal)
          for (const std::string& l : c.bytesLines()) std::cerr << l << "\n";
      }
      // kinds and byKind share their indices, so both must grow together. A new entry takes a
      // frame at once, which is why every kind has a worst frame later on.
      size_t k = std::find(kinds.begin(), kinds.end(), c.kind) - kinds.begin();
      if (k == kinds.size()) {
        kinds.push_back(c.kind);
        byKind.emplace_back();
      }
      byKind[k].take(c);
      game.take(c);
      all.take(c);
      if (c.ratio() > kFrameGoal) above.push_back(c);
    }
    byGame.emplace_back(g.program, game);
  }
  const std::string goal =
      "every frame ≤ " + fixed(kFrameGoal, 1) + " ×, the kind ≤ " + fixed(kKindGoal, 1) + " ×";
  int kindsAbove = 0;
  for (size_t k = 0; k < kinds.size(); ++k) {
    const Totals& t = byKind[k];
    // A kind must pass both tests: at 0.70 overall with one frame at 1.20 it fails here. It is not
    // added to kindsAbove then, but its frame is in above, so the final verdict fails too.
    bool met = t.worst->ratio() <= kFrameGoal && t.ratio() <= kKindGoal;
    if (t.ratio() > kKindGoal) ++kindsAbove;
    add(kinds[k] + ", " + term + " (" + std::to_string(t.frames) + " frames)",
        t.figure() + ", worst frame " + times(t.worst->ratio()), goal, "", met);
  }
  for (const auto& [program, t] : byGame)
    add("Whole " + program + ", " + term + " (" + std::to_string(t.frames) + " frames)", t.figure(),
        "report");
  // The terminal here is libvterm, which answers the first frame's
  // questions as xterm does: the sequences the game uses by default.
  std::string sent;
  for (const Recording& g : games) sent += g.bytes;
  add("Sequences sent over the games, " + term, sequencesSent(sent), "report");
  add("Worst frame, " + term,
      times(all.worst->ratio()) + " (" + std::to_string(all.worst->sent) + " B against " +
          std::to_string(all.worst->curses) + " B): " + all.worst->game + ", " + all.worst->kind,
      "≤ " + fixed(kFrameGoal, 1) + " ×", "named below the table",
      all.worst->ratio() <= kFrameGoal);
  add("Goal on " + term + ": no frame above " + fixed(kFrameGoal, 1) + " ×, no kind above " +
          fixed(kKindGoal, 1) + " ×",
      std::to_string(above.size()) + " frames above " + fixed(kFrameGoal, 1) + " ×, " +
          std::to_string(kindsAbove) + " kinds above " + fixed(kKindGoal, 1) + " ×",
      "none", "", above.empty() && kindsAbove == 0);

  addAfterTable("Whole games on " + term + ", the worst frame of each kind (its ratio, its name):");
  // line() starts with two spaces; substr(1) drops one, leaving a single space after the colon.
  for (size_t k = 0; k < kinds.size(); ++k)
    addAfterTable("  " + kinds[k] + ":" + byKind[k].worst->line().substr(1));
  // Infinite ratios come first. Equal ratios may land in any order, as std::sort is not stable.
  std::sort(above.begin(), above.end(),
            [](const Compared& a, const Compared& b) { return a.ratio() > b.ratio(); });
  addAfterTable("Frames above " + fixed(kFrameGoal, 1) + " × ncurses on " + term + ": " +
                std::to_string(above.size()) + (above.empty() ? "" : ", the worst first:"));
  // With 55 frames above the goal, 40 are listed and the closing line says 15 more.
  for (size_t i = 0; i < above.size() && i < kListedFrames; ++i) {
    addAfterTable(above[i].line());
    // The worst frame's bytes, and ncurses' for the same change.
    if (i == 0)
      for (const std::string& l : above[i].bytesLines()) addAfterTable(l);
  }
  if (above.size() > kListedFrames)
    addAfterTable("  ... and " + std::to_string(above.size() - kListedFrames) + " more");
  addAfterTable("");
}

}  // namespace

void wholeGamesBesideCurses() {
  const std::vector<std::string> terms = {"xterm-256color", "screen", "linux"};
  progress("whole games beside ncurses: both paces on " + std::to_string(terms.size()) +
           " terminal types at once (about five minutes, the standard pace's pauses)");
  std::vector<std::future<Recording>> playing;
  // launch::async gives each game its own thread; the default policy could put a game off until
  // its get() and so play them one after another.
  for (const std::string& term : terms)
    for (Pace pace : {Pace::standard, Pace::quick})
      playing.push_back(std::async(std::launch::async, playScriptedGame, pace, term));
  std::vector<Recording> games;
  // get() waits in starting order, so the games stand in the same order whichever ends first. An
  // exception thrown in a game comes out here.
  for (auto& game : playing) games.push_back(game.get());
  progress("whole games beside ncurses: each frame drawn by ncurses");
  for (const std::string& term : terms) {
    std::vector<Recording> onTerm;
    for (const Recording& g : games)
      if (g.term == term) onTerm.push_back(g);
    addFigures(term, onTerm);
  }
}

}  // namespace pf::bench
