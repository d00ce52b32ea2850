// SPDX-License-Identifier: MIT
#include "curses_cross_check.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "curses_bytes.h"
#include "figure_table.h"
#include "game_harness.h"
#include "scripted_run.h"

namespace pf::bench {

namespace {

// Plays one scripted editing session in nano on three terminal types at once and sets the bytes
// nano sent beside those the curses replayer sends for the same pictures. playNano yields a
// Recording whose frames carry a kind, a name and a place in the byte stream. cursesBesideNano
// hands each recording to cursesFrames, then pairs frame i with replayed[i], so both must keep the
// same order and length. It sums per terminal and per kind, and adds one table row for each
// terminal type.
constexpr const char* kNano = "/usr/bin/nano";

// nano through a long document: the delivered documents, four times.
Recording playNano(const std::string& term) {
  // Declared before the run, so it is destroyed after it: nano's document lies in this folder.
  GameFolder folder;
  std::string text;
  for (int i = 0; i < 4; ++i)
    for (const char* name : {"readme.txt", "benefits.txt", "registry.txt"})
      text += readFile(folder.file(name));
  // The temporary stream closes at the end of this statement, so the whole document is written
  // before nano starts.
  std::ofstream(folder.file("document.txt"), std::ios::binary) << text;
  e2e::PtyOptions options = optionsFor(kNano, folder);
  // Without --ignorercfiles the machine's own nanorc settings could change what nano draws, and
  // with it the figures.
  options.args = {"--ignorercfiles", folder.file("document.txt").string()};
  options.term = term;
  // ncurses sends a refresh in many writes, one close behind the other.
  ScriptedRun s("nano", options, folder.path, ScriptedRun::Cut::atQuiet);
  e2e::PtyTerminal& t = s.terminal();
  s.screen("opening a document", "nano opens the document", PeerDraw::first);
  s.through("nano's key list", [&] { return rowsHold(t, 23, 25, "Help"); });
  s.during(300);
  // Names a screen before each key press, so a repeated key gives several frames of the same kind.
  // The kind is what the sums are grouped by: the moves down and right share one, and end in one
  // figure.
  auto keys = [&](const std::string& kind, const std::string& name, const std::string& key,
                  int times) {
    for (int i = 0; i < times; ++i) {
      s.screen(kind, name);
      s.send(key);
      s.during(150);
    }
  };
  keys("cursor moves", "the cursor down a line", "\x1b[B", 6);
  keys("cursor moves", "the cursor right a character", "\x1b[C", 4);
  s.screen("typing", "text typed a key at a time");
  s.type("nano's own");
  s.during(150);
  // A control key is sent as its letter's place in the alphabet: K is the 11th, hence 0x0b.
  keys("cutting a line", "a line cut (Ctrl-K)", "\x0b", 2);
  keys("paging", "a page down (Ctrl-V)", "\x16", 4);
  keys("paging", "a page up (Ctrl-Y)", "\x19", 2);
  s.screen("searching", "the search prompt (Ctrl-W) and its text");
  s.send("\x17");
  s.through("the search prompt", [&] { return rowsHold(t, 20, 25, "Search"); });
  s.type("the");
  s.screen("searching", "Enter: the next match");
  s.send("\r");
  s.during(300);
  // The typed text and the cut lines have modified the buffer, which is why nano asks before it
  // ends.
  s.screen("leaving", "Ctrl-X: the question to save");
  s.send("\x18");
  s.through("the question to save", [&] { return rowsHold(t, 20, 25, "Save modified buffer"); });
  s.screen("leaving", "\"n\": nano ends without saving");
  s.send("n");
  return s.finish();
}

// The bytes without any of the sequences.
std::string without(std::string bytes, const std::vector<std::string>& sequences) {
  // Each search starts again from the front, so a sequence that forms when its neighbours close up
  // is removed too. No sequence may be empty: it would be found at 0 for ever.
  for (const std::string& cut : sequences)
    for (size_t at; (at = bytes.find(cut)) != std::string::npos;) bytes.erase(at, cut.size());
  return bytes;
}

}  // namespace

void cursesBesideNano() {
  section("The ncurses replayer beside nano (the screens nano drew, each of its refreshes)");
  const std::vector<std::string> terms = {"xterm-256color", "screen", "linux"};
  progress("ncurses replayer beside nano: nano on " + std::to_string(terms.size()) +
           " terminal types");
  std::vector<std::future<Recording>> playing;
  for (const std::string& term : terms)
    playing.push_back(std::async(std::launch::async, playNano, term));
  for (auto& running : playing) {
    // Waits for this type's run and rethrows what it threw. Rows follow the order of terms,
    // whichever run ends first.
    Recording nano = running.get();
    std::vector<std::string> replayed = cursesFrames(nano);
    // nano hides the cursor while it draws and shows it again after each
    // refresh; the replayer never sets the cursor's visibility.
    const std::vector<std::string> visibility =
        CursesPeer(nano.term, CursesPeer::Blanks::asShown).cursorVisibility();
    // All of nano's bytes, nano's without the cursor sequences, and the replayer's; sent - drawn
    // is thus what the cursor sequences took.
    int64_t sent = 0, drawn = 0, again = 0;
    std::vector<double> ratios;
    std::vector<std::string> kinds;
    std::vector<std::pair<int64_t, int64_t>> byKind;
    for (size_t i = 0; i < nano.frames.size(); ++i) {
      const NamedFrame& f = nano.frames[i];
      std::string bytes = nano.bytes.substr(static_cast<size_t>(f.frame.offset),
                                            static_cast<size_t>(f.frame.bytes));
      int64_t own = static_cast<int64_t>(without(bytes, visibility).size());
      int64_t r = static_cast<int64_t>(replayed[i].size());
      if (std::getenv("BENCH_VERBOSE") != nullptr)
        std::cerr << nano.term << " nano: " << f.screen << ": " << bytes.size()
                  << " B: " << escaped(bytes) << "\n    the replayer: " << r
                  << " B: " << escaped(replayed[i]) << "\n";
      sent += f.frame.bytes;
      drawn += own;
      again += r;
      // A frame of nothing but cursor sequences has no bytes to divide by and gives no ratio,
      // though its replayed bytes still count in the totals.
      if (own > 0) ratios.push_back(static_cast<double>(r) / static_cast<double>(own));
      // kinds and byKind run in parallel, in order of first appearance; an index equal to the size
      // means a new kind, so both must grow together.
      size_t k = std::find(kinds.begin(), kinds.end(), f.kind) - kinds.begin();
      if (k == kinds.size()) {
        kinds.push_back(f.kind);
        byKind.emplace_back();
      }
      byKind[k].first += own;
      byKind[k].second += r;
    }
    std::string each;
    // For 400 B from nano and 500 B from the replayer under "paging", this adds "paging 1.25".
    for (size_t k = 0; k < kinds.size(); ++k)
      if (byKind[k].first > 0)
        each += (each.empty() ? "" : ", ") + kinds[k] + " " +
                fixed(static_cast<double>(byKind[k].second) / byKind[k].first, 2);
    // The first ratio is of totals, so large frames dominate it, while the median counts each
    // frame alike. Frames of 1000 B against 1000 and 20 against 10 give 1.01 in total, but ratios
    // of 1.00 and 2.00. No met is passed, so the verdict stays blank.
    add("The replayer beside nano, " + nano.term + " (" + std::to_string(nano.frames.size()) +
            " frames)",
        fixed(static_cast<double>(again) / drawn, 2) + " × nano's bytes (" + std::to_string(again) +
            " B against " + std::to_string(drawn) + " B, nano's " + std::to_string(sent - drawn) +
            " B of cursor hiding and showing aside); a frame's median " +
            fixed(percentile(ratios, 50), 2) + " ×, from " +
            fixed(*std::min_element(ratios.begin(), ratios.end()), 2) + " to " +
            fixed(percentile(ratios, 100), 2) + " ×",
        "report", "by kind: " + each);
  }
}

}  // namespace pf::bench
