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
// Odd, and applied to each of the eight starters in startUp, so one run makes 168 timed starts.
constexpr int kStarts = 21;

// A program started over and over for its first picture.
struct Starter {
  // Goes into table rows and failure messages. startUp cuts the leading "pentaflash " off the
  // games' names, so those must begin with it.
  std::string name;
  // Called anew for each start, since each start has its own GameFolder and the paths in the
  // options depend on it.
  std::function<PtyOptions(const GameFolder&)> options;
  std::function<bool(const PtyTerminal&)> painted;
  std::string quit;  // the keys that end it; none: it is sent SIGTERM
  // One time per round, added by startUp. The medians and worst cases are taken from here.
  std::vector<double> ms;
};

// Shared by the timed starts and the callgrind runs. It returns only once the program has exited,
// so the next start doesn't overlap with this one and files written at exit can be read. A program
// still running after 10 s is a Failure that carries the screen's text.
void end(const Starter& s, PtyTerminal& t) {
  if (s.quit.empty()) {
    t.signal(SIGTERM);
  } else {
    t.send(s.quit);
  }
  if (!t.waitExit(10000)) throw Failure(s.name + " did not end\n" + t.screenText());
}

// The folder and the options are made before the clock starts, so only the launch and the painting
// are timed.
double firstPaint(Starter& s) {
  GameFolder folder;
  PtyOptions options = s.options(folder);
  double start = clockMs();
  PtyTerminal t(options);
  // The screen is tested after each pump, so the time is as fine as one turn of this loop. A
  // program that hasn't painted within 10 s ends the measurement with a Failure.
  while (!s.painted(t)) {
    t.pump(0);
    if (clockMs() - start > 10000) throw Failure(s.name + " showed nothing\n" + t.screenText());
  }
  // Taken before end(), so that quitting and waiting for the exit add nothing to the figure.
  double ms = clockMs() - start;
  end(s, t);
  return ms;
}

// The instructions a program runs from its start to its end, painting its
// first picture and ending on its quit keys (callgrind's count; empty when
// valgrind is missing).
std::optional<double> instructions(const Starter& s) {
  const char* valgrind = "/usr/bin/valgrind";
  // A missing valgrind gives an empty result, not a Failure, so the rest of the start-up figures
  // still get made.
  if (::access(valgrind, X_OK) != 0) return std::nullopt;
  GameFolder folder;
  PtyOptions options = s.options(folder);
  std::string out = folder.file("callgrind.out").string();
  std::vector<std::string> prefix = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + out};
  // Valgrind goes in front of what the prefix already holds, because a peer with a document keeps
  // its own command there: valgrind and its options, then nano and its options, then the document.
  options.prefix.insert(options.prefix.begin(), prefix.begin(), prefix.end());
  PtyTerminal t(options);
  // Callgrind slows a program many times over, hence 60 s here against the 10 s of firstPaint.
  if (!t.waitUntil([&] { return s.painted(t); }, 60000))
    throw Failure(s.name + " showed nothing under callgrind\n" + t.screenText());
  t.settle(200, 3000);
  end(s, t);
  // Read only after end(), because callgrind writes its totals when the program exits.
  std::istringstream report(readFile(out));
  std::string line;
  while (std::getline(report, line)) {
    // rfind from position 0 tests for a prefix. The number starts after the first space, and stod
    // stops at the first character that can't belong to it: "totals: 1234567" gives 1234567.
    if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0)
      return std::stod(line.substr(line.find(' ') + 1));
  }
  throw Failure("no totals in callgrind's report on " + s.name);
}

// The game with the audio device given, or muted (--mute: no output is
// looked for, no audio library loaded).
Starter gameStarter(std::optional<Audio> audio) {
  // An empty audio means muted. The name must keep its "pentaflash " start, which startUp removes
  // by length.
  return Starter{audio ? "pentaflash with " + audioName(*audio) : "pentaflash muted",
                 [audio](const GameFolder& folder) {
                   PtyOptions options = optionsFor(PENTAFLASH_BIN, folder);
                   if (audio) {
                     options.env = audioSettings(*audio, folder);
                   } else {
                     options.args = {"--mute"};
                   }
                   return options;
                 },
                 [](const PtyTerminal& t) {
                   // The title screen's question counts as the first picture, and it is also the
                   // point from which "!" ends the game.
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
                   // Without a document the command's first word is the program and the rest are
                   // its arguments.
                   if (!document) {
                     PtyOptions options = optionsFor(command.front(), folder);
                     options.args.assign(command.begin() + 1, command.end());
                     return options;
                   }
                   // With a document the file takes the program's place and the whole command
                   // becomes the prefix, which puts the file last, as in "/usr/bin/less" followed
                   // by the path of readme.txt. The lambda holds its own copy of the command, as
                   // it is called again for each start.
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
  // With no quit keys, end() takes the SIGTERM branch here. startUp relies on this starter being
  // the last in its list.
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

// The 100th percentile is the largest value, so the pair reads as median / worst.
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
  // Without GNU time the peak is empty and megabytes() says so. A program that doesn't paint or
  // doesn't end throws instead.
  if (time == nullptr) return std::nullopt;
  GameFolder folder;
  std::string report = folder.file("time-report").string();
  PtyOptions options = optionsFor(program(folder), folder);
  options.prefix = {time, "-v", "-o", report};
  // The runner sits between GNU time and the program, so it is the runner that gets measured:
  // time, then less, then readme.txt. An empty runner leaves the program directly under time.
  options.prefix.insert(options.prefix.end(), runner.begin(), runner.end());
  PtyTerminal t(options);
  double deadline = clockMs() + 10000;
  while (!shown(t)) {
    t.pump(10);
    if (clockMs() > deadline) throw Failure(what + " showed nothing\n" + t.screenText());
  }
  t.settle(200, 3000);
  // Keys go one by one with a pause for the screen after each, unlike in end(), so that each of
  // showdocs' three returns meets the screen the one before it led to.
  for (char key : keys) {
    t.send(std::string(1, key));
    t.settle(200, 3000);
  }
  if (!t.waitExit(10000)) throw Failure(what + " did not end\n" + t.screenText());
  // GNU time writes its report after its child has ended, so this has to follow waitExit.
  return peakRssKb(report);
}

// Takes kB and divides by 1024: 5120 gives "5.0 MB".
std::string megabytes(std::optional<long> kb) {
  return kb ? fixed(*kb / 1024.0, 1) + " MB" : "not measured (no GNU time)";
}

}  // namespace

// One list of starters serves both halves: the timed rounds fill each starter's ms, then callgrind
// counts the instructions. A Failure during the rounds leaves before any row is added.
void startUp() {
  progress("start-up: " + std::to_string(kStarts) + " rounds of interleaved starts");
  std::vector<Starter> starters = {
      gameStarter(std::nullopt),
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
  // Positions in the list above, which must change with it: games at 0 to 2, nano 3, vim.tiny 4,
  // less 5, boggle 6, the bare start 7.
  const size_t games = 3, nano = 3, boggle = 6;
  // Each round starts every program once, in an order that turns with the
  // rounds, so that the machine's moods fall on all of them alike.
  for (int round = 0; round < kStarts; ++round) {
    for (size_t k = 0; k < starters.size(); ++k) {
      // With eight starters, round 0 runs 0 to 7, round 3 runs 3 to 7 and then 0 to 2, and round 8
      // is back at 0.
      Starter& s = starters[(round + k) % starters.size()];
      s.ms.push_back(firstPaint(s));
    }
  }
  const Starter& peer = starters[boggle];
  double peerMedian = percentile(peer.ms, 50), peerWorst = percentile(peer.ms, 100);
  double nanoMedian = percentile(starters[nano].ms, 50);
  std::string peers;
  for (size_t i = games; i < starters.size(); ++i)
    peers += (i > games ? ", " : "") + starters[i].name + " " + msPair(starters[i].ms);
  for (size_t i = 0; i < games; ++i) {
    const Starter& s = starters[i];
    // Both limits must hold. If boggle's median is 4 ms and its worst 6 ms, a game passes with a
    // median up to 4 ms and a worst up to 9 ms.
    double median = percentile(s.ms, 50), worst = percentile(s.ms, 100);
    add("First paint after start, " + s.name.substr(std::string("pentaflash ").size()) +
            " (median / worst of " + std::to_string(kStarts) + ")",
        msPair(s.ms) + " (" + fixed(median / peerMedian, 2) + " × boggle's median, worst " +
            fixed(worst / peerWorst, 2) + " × boggle's worst; " + fixed(median / nanoMedian, 2) +
            " × nano's median)",
        "median ≤ 1.0 ×, worst ≤ 1.5 × boggle's", i == 0 ? peers + ", same run" : "same run",
        median <= peerMedian && worst <= 1.5 * peerWorst);
  }
  progress("start-up: instructions from start to quit (callgrind)");
  // The game muted (no audio library loaded) and on ALSA's device, which
  // loads libasound, and each peer but the bare start.
  std::vector<std::optional<double>> counts;
  // The bound leaves out the last starter, the bare start. The game on Audio::machine isn't run
  // but still gets an empty entry, so that counts and starters share the same indices.
  for (size_t i = 0; i + 1 < starters.size(); ++i)
    counts.push_back(i == 1 ? std::nullopt : instructions(starters[i]));
  std::string peerCounts;
  for (size_t i = games; i < counts.size(); ++i)
    if (counts[i])
      peerCounts += (peerCounts.empty() ? "" : ", ") + starters[i].name + " " +
                    fixed(*counts[i] / 1e6, 2) + " M";
  auto millions = [](std::optional<double> n) {
    return n ? fixed(*n / 1e6, 2) + " M" : std::string("not measured (no valgrind)");
  };
  // Index 2 is the game on Audio::disk. Any of the three is empty when valgrind is missing; the
  // row for the muted game then has no ratio and no verdict.
  std::optional<double> muted = counts[0], alsa = counts[2], editor = counts[nano];
  add("Instructions from start to quit, muted (callgrind, title screen then quit)",
      millions(muted) +
          (muted && editor ? " (" + fixed(*muted / *editor, 2) + " × nano's)" : std::string()),
      "≤ 1.2 × nano's", peerCounts + ", same run",
      muted && editor ? std::optional<bool>(*muted <= 1.2 * *editor) : std::nullopt);
  add("Instructions from start to quit, " + audioName(Audio::disk),
      millions(alsa) + (muted && alsa ? " (the audio library's load and the device: " +
                                            fixed((*alsa - *muted) / 1e6, 2) + " M more)"
                                      : std::string()),
      "report", "same run");
}

// Empty peaks are passed over, so one known pace is enough: 9000 kB and an empty one give 9000,
// shown as "8.8 MB".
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
        // Any character besides spaces and line ends counts as shown, so the test doesn't depend
        // on the document's text.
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
