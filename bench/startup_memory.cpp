// SPDX-License-Identifier: MIT
#include "startup_memory.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

namespace {

using e2e::PtyOptions;
using e2e::PtyTerminal;

// The peers: Debian's own small curses editor, its smallest vi, its pager
// and a small curses game.
constexpr const char* kPeerEditor = "/usr/bin/nano";
constexpr const char* kPeerVi = "/usr/bin/vim.tiny";
constexpr const char* kPeerPager = "/usr/bin/less";
constexpr const char* kPeerGame = "/usr/games/boggle";
constexpr int kStarts = 21;

// A program started over and over for its first picture.
struct Starter {
  std::string name;
  std::function<PtyOptions(const GameFolder&)> options;
  std::function<bool(const PtyTerminal&)> painted;
  std::string quit;  // the keys that end it; none: it is sent SIGTERM
  std::vector<double> ms;
};

void end(const Starter& s, PtyTerminal& t) {
  if (s.quit.empty()) {
    t.signal(SIGTERM);
  } else {
    t.send(s.quit);
  }
  if (!t.waitExit(10000)) throw Failure(s.name + " did not end\n" + t.screenText());
}

double firstPaint(Starter& s) {
  GameFolder folder;
  PtyOptions options = s.options(folder);
  double start = clockMs();
  PtyTerminal t(options);
  while (!s.painted(t)) {
    t.pump(0);
    if (clockMs() - start > 10000) throw Failure(s.name + " showed nothing\n" + t.screenText());
  }
  double ms = clockMs() - start;
  end(s, t);
  return ms;
}

// The instructions a program runs from its start to its end, painting its
// first picture and ending on its quit keys (callgrind's count; empty when
// valgrind is missing).
std::optional<double> instructions(const Starter& s) {
  const char* valgrind = "/usr/bin/valgrind";
  if (::access(valgrind, X_OK) != 0) return std::nullopt;
  GameFolder folder;
  PtyOptions options = s.options(folder);
  std::string out = folder.file("callgrind.out").string();
  std::vector<std::string> prefix = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + out};
  options.prefix.insert(options.prefix.begin(), prefix.begin(), prefix.end());
  PtyTerminal t(options);
  if (!t.waitUntil([&] { return s.painted(t); }, 60000))
    throw Failure(s.name + " showed nothing under callgrind\n" + t.screenText());
  t.settle(200, 3000);
  end(s, t);
  std::istringstream report(readFile(out));
  std::string line;
  while (std::getline(report, line)) {
    if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0)
      return std::stod(line.substr(line.find(' ') + 1));
  }
  throw Failure("no totals in callgrind's report on " + s.name);
}

Starter gameStarter(Audio audio) {
  return Starter{"pentaflash with " + audioName(audio),
                 [audio](const GameFolder& folder) {
                   PtyOptions options = optionsFor(PENTAFLASH_BIN, folder);
                   options.env = audioSettings(audio, folder);
                   return options;
                 },
                 [](const PtyTerminal& t) {
                   return t.row(20).find("WOULD YOU LIKE INSTRUCTIONS") != std::string::npos;
                 },
                 "!",
                 {}};
}

// A peer opening the first document (when it takes one), painted once the
// text shows where it shows it.
Starter peerStarter(const std::string& name, std::vector<std::string> command, bool document,
                    std::function<bool(const PtyTerminal&)> painted, std::string quit) {
  return Starter{name,
                 [command, document](const GameFolder& folder) {
                   if (!document) {
                     PtyOptions options = optionsFor(command.front(), folder);
                     options.args.assign(command.begin() + 1, command.end());
                     return options;
                   }
                   PtyOptions options = optionsFor(folder.file("readme.txt").string(), folder);
                   options.prefix = command;
                   return options;
                 },
                 std::move(painted),
                 std::move(quit),
                 {}};
}

// Nothing but starting a program that prints a word and ends: what any
// start costs here.
Starter bareStarter() {
  return Starter{"bare start (printf)",
                 [](const GameFolder& folder) {
                   PtyOptions options = optionsFor("/usr/bin/printf", folder);
                   options.args = {"READY"};
                   return options;
                 },
                 [](const PtyTerminal& t) { return t.row(1).find("READY") != std::string::npos; },
                 "",
                 {}};
}

std::string msPair(const std::vector<double>& ms) {
  return fixed(percentile(ms, 50), 2) + " / " + fixed(percentile(ms, 100), 2) + " ms";
}

// A program run under GNU time (through the runner, if any) until it shows
// its first picture, then sent the keys that end it; its peak memory.
std::optional<long> peakOf(const std::string& what, const std::vector<std::string>& runner,
                           const std::function<std::string(const GameFolder&)>& program,
                           const std::function<bool(const PtyTerminal&)>& shown,
                           const std::string& keys) {
  const char* time = gnuTime();
  if (time == nullptr) return std::nullopt;
  GameFolder folder;
  std::string report = folder.file("time-report").string();
  PtyOptions options = optionsFor(program(folder), folder);
  options.prefix = {time, "-v", "-o", report};
  options.prefix.insert(options.prefix.end(), runner.begin(), runner.end());
  PtyTerminal t(options);
  double deadline = clockMs() + 10000;
  while (!shown(t)) {
    t.pump(10);
    if (clockMs() > deadline) throw Failure(what + " showed nothing\n" + t.screenText());
  }
  t.settle(200, 3000);
  for (char key : keys) {
    t.send(std::string(1, key));
    t.settle(200, 3000);
  }
  if (!t.waitExit(10000)) throw Failure(what + " did not end\n" + t.screenText());
  return peakRssKb(report);
}

std::string megabytes(std::optional<long> kb) {
  return kb ? fixed(*kb / 1024.0, 1) + " MB" : "not measured (no GNU time)";
}

}  // namespace

void startUp() {
  progress("start-up: " + std::to_string(kStarts) + " rounds of interleaved starts");
  std::vector<Starter> starters = {
      gameStarter(Audio::machine),
      gameStarter(Audio::disk),
      peerStarter(
          "nano", {kPeerEditor, "--ignorercfiles"}, true,
          [](const PtyTerminal& t) { return rowsHold(t, 23, 25, "Help"); }, "\x18"),
      peerStarter(
          "vim.tiny", {kPeerVi, "-u", "NONE", "-i", "NONE", "-N", "-n"}, true,
          [](const PtyTerminal& t) { return rowsHold(t, 20, 25, "readme.txt"); }, "\x1b:q!\r"),
      peerStarter(
          "less", {kPeerPager}, true,
          [](const PtyTerminal& t) { return rowsHold(t, 20, 25, "readme.txt"); }, "q"),
      peerStarter(
          "boggle", {kPeerGame}, false,
          [](const PtyTerminal& t) { return rowsHold(t, 1, 25, "to begin"); }, ""),
      bareStarter(),
  };
  // Each round starts every program once, in an order that turns with the
  // rounds, so that the machine's moods fall on all of them alike.
  for (int round = 0; round < kStarts; ++round) {
    for (size_t k = 0; k < starters.size(); ++k) {
      Starter& s = starters[(round + k) % starters.size()];
      s.ms.push_back(firstPaint(s));
    }
  }
  const Starter& nano = starters[2];
  double nanoMedian = percentile(nano.ms, 50), nanoWorst = percentile(nano.ms, 100);
  std::string peers;
  for (size_t i = 2; i < starters.size(); ++i)
    peers += (i > 2 ? ", " : "") + starters[i].name + " " + msPair(starters[i].ms);
  for (size_t i = 0; i < 2; ++i) {
    const Starter& s = starters[i];
    double median = percentile(s.ms, 50), worst = percentile(s.ms, 100);
    add("First paint after start, " + s.name.substr(s.name.find("with ") + 5) +
            " (median / worst of " + std::to_string(kStarts) + ")",
        msPair(s.ms) + " (" + fixed(median / nanoMedian, 2) + " × nano's median, worst " +
            fixed(worst / nanoWorst, 2) + " × nano's worst)",
        "median ≤ 1.0 ×, worst ≤ 2 × nano's", i == 0 ? peers + ", same run" : "same run",
        median <= nanoMedian && worst <= 2 * nanoWorst);
  }
  progress("start-up: instructions from start to quit (callgrind)");
  std::string counts;
  std::optional<double> game;
  for (size_t i = 0; i + 1 < starters.size(); ++i) {
    if (i == 1) continue;  // the game once, with no audio device
    std::optional<double> n = instructions(starters[i]);
    if (i == 0) {
      game = n;
    } else if (n) {
      counts += (counts.empty() ? "" : ", ") + starters[i].name + " " + fixed(*n / 1e6, 2) + " M";
    }
  }
  add("Instructions from start to quit (callgrind, title screen then quit)",
      game ? fixed(*game / 1e6, 2) + " M" : "not measured (no valgrind)", "report",
      counts + ", same run");
}

void addPeakMemory(const std::vector<std::optional<long>>& peaksKb) {
  std::optional<long> peak;
  for (const auto& p : peaksKb)
    if (p) peak = std::max(peak.value_or(0), *p);
  add("Peak resident memory of the game (GNU time -v, a whole round each pace)", megabytes(peak),
      "≤ 12 MB", "", peak && *peak <= 12 * 1024);
}

void viewerMemory() {
  progress("showdocs and less: peak memory");
  std::optional<long> viewer = peakOf(
      "showdocs", {}, [](const GameFolder&) { return std::string(SHOWDOCS_BIN); },
      [](const PtyTerminal& t) {
        return t.screenText().find_first_not_of(" \n") != std::string::npos;
      },
      "\r\r\r");
  std::optional<long> pager = peakOf(
      "less", {kPeerPager}, [](const GameFolder& f) { return f.file("readme.txt").string(); },
      [](const PtyTerminal& t) { return rowsHold(t, 20, 25, "readme.txt"); }, "q");
  add("Peak resident memory of showdocs (all three documents)", megabytes(viewer), "≤ 5 MB",
      "less on readme.txt " + megabytes(pager) + ", same run", viewer && *viewer <= 5 * 1024);
}

}  // namespace pf::bench
