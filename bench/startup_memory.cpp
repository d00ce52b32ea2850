#include "startup_memory.h"

#include <algorithm>
#include <functional>
#include <string>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

namespace {

using e2e::PtyOptions;
using e2e::PtyTerminal;

// The peers: Debian's own small curses editor, and its pager.
constexpr const char* kPeerEditor = "/usr/bin/nano";
constexpr const char* kPeerPager = "/usr/bin/less";
constexpr int kStarts = 7;

// A program started over and over for its first picture.
struct Starter {
  std::string name;
  std::function<PtyOptions(const GameFolder&)> options;
  std::function<bool(const PtyTerminal&)> painted;
  std::string quit;  // the keys that end it
  std::vector<double> ms;
};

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
  t.send(s.quit);
  t.waitExit(5000);
  return ms;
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

// nano opening a document, painted once its list of keys shows at the foot.
Starter editorStarter() {
  return Starter{"nano",
                 [](const GameFolder& folder) {
                   PtyOptions options = optionsFor(folder.file("readme.txt").string(), folder);
                   options.prefix = {kPeerEditor, "--ignorercfiles"};
                   return options;
                 },
                 [](const PtyTerminal& t) { return rowsHold(t, 23, 25, "Help"); },
                 "\x18",
                 {}};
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
  std::vector<Starter> starters = {gameStarter(Audio::machine), gameStarter(Audio::disk),
                                   editorStarter()};
  // Each round starts every program once, in an order that turns with the
  // rounds, so that the machine's moods fall on all of them alike.
  for (int round = 0; round < kStarts; ++round) {
    for (size_t k = 0; k < starters.size(); ++k) {
      Starter& s = starters[(round + k) % starters.size()];
      s.ms.push_back(firstPaint(s));
    }
  }
  const Starter& peer = starters.back();
  double peerMedian = percentile(peer.ms, 50);
  std::string baseline =
      "nano " + fixed(peerMedian, 1) + " / " + fixed(percentile(peer.ms, 100), 1) + " ms, same run";
  for (size_t i = 0; i + 1 < starters.size(); ++i) {
    const Starter& s = starters[i];
    double median = percentile(s.ms, 50), worst = percentile(s.ms, 100);
    add("First paint after start, " + s.name.substr(s.name.find("with ") + 5) +
            " (median / worst of " + std::to_string(kStarts) + ")",
        fixed(median, 1) + " / " + fixed(worst, 1) + " ms (" + fixed(median / peerMedian, 1) +
            " × / " + fixed(worst / peerMedian, 1) + " × nano's median)",
        "median ≤ 3 ×, worst ≤ 6 × nano's median", baseline,
        median <= 3 * peerMedian && worst <= 6 * peerMedian);
  }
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
      [](const PtyTerminal& t) { return rowsHold(t, 25, 25, "readme.txt"); }, "q");
  add("Peak resident memory of showdocs (all three documents)", megabytes(viewer), "≤ 5 MB",
      "less on readme.txt " + megabytes(pager) + ", same run", viewer && *viewer <= 5 * 1024);
}

}  // namespace pf::bench
