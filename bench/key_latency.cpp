// SPDX-License-Identifier: MIT
#include "key_latency.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

using e2e::PtyOptions;
using e2e::PtyTerminal;

namespace {

// The same for a program that only copies each key straight back (cat on a
// raw terminal): what the pseudo-terminal and this harness cost by
// themselves. The cursor's moves show the echo (a key, then Backspace).
std::vector<double> rawEchoLatencies() {
  // The game folder is only the place to run in. The figures come from the shell command below,
  // whose cursor column is all that gets watched.
  GameFolder folder;
  PtyOptions options = optionsFor("raw-echo", folder);
  // Raw mode without echo is set before READY is printed, so once READY shows, the terminal itself
  // no longer echoes a key or holds it back for a whole line. Only cat's copy can then move the
  // cursor.
  options.prefix = {"/bin/sh", "-c", "stty raw -echo; echo READY; exec cat"};
  PtyTerminal t(options);
  auto spin = [&](const std::function<bool()>& cond) {
    double deadline = clockMs() + 2000;
    for (t.pump(0); !cond(); t.pump(0))
      if (clockMs() > deadline) throw Failure("no raw echo\n" + t.screenText());
  };
  spin([&] { return t.row(1).find("READY") != std::string::npos; });
  // Takes in what follows READY, so that the column read next is the resting one every round
  // starts from and returns to.
  t.pump(100);
  const int x = t.cursorColumn();
  std::vector<double> out;
  for (int i = 0; i < 100; ++i) {
    double sent = clockMs();
    t.send("x");
    spin([&] { return t.cursorColumn() == x + 1; });
    out.push_back(clockMs() - sent);
    sent = clockMs();
    t.send("\b");
    spin([&] { return t.cursorColumn() == x; });
    out.push_back(clockMs() - sent);
  }
  return out;
}

}  // namespace

std::vector<double> echoLatencies(Watch& w) {
  PtyTerminal& t = w.terminal();
  std::vector<double> out;
  // The input must be empty here: x and y name the cell its first letter will fill, and each
  // erasure has to lead back to it.
  int x = t.cursorColumn(), y = t.cursorRow();
  for (int i = 0; i < 100; ++i) {
    double sent = clockMs();
    t.send("x");
    require(w.spinUntil([&] { return t.cell(x, y).ch == U'x'; }, 2000), "no echo", t);
    out.push_back(clockMs() - sent);
    sent = clockMs();
    t.send("\x7f");
    // The blank and the cursor's return can arrive separately. Waiting for both makes sure the
    // next letter lands in the same cell.
    require(w.spinUntil([&] { return t.cell(x, y).ch == U' ' && t.cursorColumn() == x; }, 2000),
            "no erase", t);
    out.push_back(clockMs() - sent);
  }
  if (std::getenv("BENCH_VERBOSE") != nullptr) {
    // Even entries are letters and odd ones erasures, so entry 7 is the fourth round's erasure.
    // Only those over 1 ms are listed.
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i] > 1)
        std::cerr << "echo " << i << (i % 2 ? " (erase)" : " (key)") << ": " << fixed(out[i], 2)
                  << " ms\n";
  }
  return out;
}

void addKeyLatency(const StandardGame& g) {
  section("Key latency");
  const std::vector<double>& echoMs = g.echoMs;
  std::vector<double> rawMs = rawEchoLatencies();
  add("Echo in a line input, p50 / p99 / max (" + std::to_string(echoMs.size()) + " keys)",
      fixed(percentile(echoMs, 50), 2) + " / " + fixed(percentile(echoMs, 99), 2) + " / " +
          fixed(percentile(echoMs, 100), 2) + " ms",
      "p99 ≤ 5 ms",
      "raw echo by cat " + fixed(percentile(rawMs, 50), 2) + " / " +
          fixed(percentile(rawMs, 99), 2) + " / " + fixed(percentile(rawMs, 100), 2) + " ms",
      percentile(echoMs, 99) <= 5);
}

void addQuickKeyLatency(const QuickGame& g) {
  section("Key latency, quick pace");
  // Needs at least one claim, since the largest element of an empty list can't be read;
  // playQuickGame records four or throws.
  double worstFirst = *std::max_element(g.claimFirstMs.begin(), g.claimFirstMs.end());
  double worstDone = *std::max_element(g.claimMs.begin(), g.claimMs.end());
  add("Team key during a pause → claim screen, from the pause's end (worst of " +
          std::to_string(g.claimMs.size()) + ")",
      "first byte " + fixed(worstFirst, 2) + " ms, complete " + fixed(worstDone, 2) + " ms",
      "report");
}

}  // namespace pf::bench
