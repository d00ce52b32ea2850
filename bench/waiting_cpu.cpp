// SPDX-License-Identifier: MIT
#include "waiting_cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

namespace {

// CPU seconds per wall second over the frames' whole span.
double cpuShareOf(const std::vector<Frame>& frames) {
  if (frames.size() < 2) return NAN;
  return (frames.back().cpuAtFirstNs - frames.front().cpuAtFirstNs) / 1e6 /
         (frames.back().firstMs - frames.front().firstMs);
}

// CPU seconds per wall second in the quiet stretches between the frames.
double quietCpuShare(const std::vector<Frame>& frames) {
  double ns = 0, ms = 0;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    ns += static_cast<double>(frames[i + 1].cpuAtFirstNs - frames[i].cpuAfterNs);
    ms += frames[i + 1].firstMs - (frames[i].lastMs + Watch::kQuietMs);
  }
  return ms > 0 ? ns / 1e6 / ms : NAN;
}

// CPU seconds per wall second of the ledger's threads over its stretch.
double share(int64_t ns, const ThreadLedger::Totals& t) { return ns / 1e6 / t.spanMs; }
double perSecond(int64_t n, const ThreadLedger::Totals& t) { return n * 1000.0 / t.spanMs; }

// The silent waits' targets: a twentieth of a per cent of a core, a few
// wakeups a second.
constexpr double kSilentShare = 0.0005;
constexpr double kSilentWakeups = 3;

// A silent wait is held to the silent targets; another (one that writes or
// sounds) to its own CPU target, its wakeups only reported.
void addThreads(const std::string& what, const ThreadLedger::Totals& t, const std::string& busy,
                double target = kSilentShare) {
  bool silent = target == kSilentShare;
  double all = share(t.mainCpuNs + t.otherCpuNs, t);
  add(what + ", all threads", fixed(all, 5), "≤ " + fixed(target, 4), busy, all <= target);
  add(what + ", the game's own (main) thread", fixed(share(t.mainCpuNs, t), 5), "report");
  add(what + ", the audio threads (" + std::to_string(t.threads - 1) + " seen)",
      fixed(share(t.otherCpuNs, t), 5), "report");
  double wakeups = perSecond(t.mainWakeups + t.otherWakeups, t);
  add(what + ", wakeups a second (main + audio threads)",
      fixed(wakeups, 1) + " (" + fixed(perSecond(t.mainWakeups, t), 1) + " + " +
          fixed(perSecond(t.otherWakeups, t), 1) + ")",
      silent ? "≤ " + fixed(kSilentWakeups, 0) : "report", "",
      silent ? std::optional<bool>(wakeups <= kSilentWakeups) : std::nullopt);
}

// The floor under an animation's CPU: frames' bytes written at the frames'
// times by a bare loop (frame_replay), started at once and read when done.
class FloorReplay {
 public:
  explicit FloorReplay(const std::vector<Frame>& frames) {
    if (frames.size() < 2) return;
    {
      std::ofstream list(folder_.file("frames"));
      for (const Frame& f : frames)
        list << f.firstMs - frames.front().firstMs << ' ' << f.bytes << '\n';
    }
    spanMs_ = frames.back().firstMs - frames.front().firstMs;
    e2e::PtyOptions options = optionsFor(FRAME_REPLAY_BIN, folder_);
    options.args = {folder_.file("frames").string()};
    terminal_ = std::make_unique<e2e::PtyTerminal>(options);
  }
  // Its CPU seconds per second over the replay; NAN when it could not be
  // measured.
  double cpuShare() {
    if (!terminal_) return NAN;
    terminal_->waitExit(static_cast<int>(spanMs_) + 10000);
    std::string text = terminal_->screenText();
    size_t at = text.find("REPLAYED ");
    if (at == std::string::npos) return NAN;
    std::istringstream figures(text.substr(at + 9));
    double cpuNs = 0, wallNs = 0;
    if (!(figures >> cpuNs >> wallNs) || wallNs <= 0) return NAN;
    return cpuNs / wallNs;
  }

 private:
  GameFolder folder_;
  double spanMs_ = 0;
  std::unique_ptr<e2e::PtyTerminal> terminal_;
};

// The title of a game with an audio device (as the standard game's): its
// frames over 5.5 s, and its main thread's CPU seconds per second then.
std::pair<std::vector<Frame>, double> titleRun(const std::string& program,
                                               const std::vector<Frame>& floorFrames,
                                               double* floorShare) {
  GameRun game(program, Audio::disk);
  // The floor runs beside the game, on the machine as it is meanwhile.
  FloorReplay floor(floorFrames);
  Watch& w = game.watch;
  ThreadLedger ledger(w.pid());
  w.follow(&ledger);
  std::vector<Frame> frames = w.record(5500);
  ledger.sample();
  w.follow(nullptr);
  ThreadLedger::Totals threads = ledger.totals();
  game.terminal.send("!");
  game.terminal.waitExit(10000);
  if (floorShare != nullptr) *floorShare = floor.cpuShare();
  return {frames, share(threads.mainCpuNs, threads)};
}

}  // namespace

double busyBaseline() {
  progress("busy-wait baseline");
  GameFolder folder;
  e2e::PtyTerminal t(optionsFor(BUSY_PAUSE_BIN, folder));
  pid_t pid = findDescendant(BUSY_PAUSE_BIN);
  if (pid < 0) throw Failure("the busy-wait program did not start");
  Watch w(t, pid);
  w.spinUntil([&] { return t.row(1).find("SPINNING") != std::string::npos; }, 5000);
  double share = w.cpuShare(2000);
  t.waitExit(5000);
  return share;
}

void addWaitingCpu(const StandardGame& g, double busyShare) {
  double dealCpu = quietCpuShare(g.dealFrames);
  double titleCpu = cpuShareOf(g.title);
  double goodbyeCpu = cpuShareOf(g.goodbye);
  section("CPU while waiting (CPU s per wall s, from /proc), with " + audioName(g.audio));
  std::string busy = "busy-wait pause " + fixed(busyShare, 3);
  addThreads("Deal pauses (21 deals, 6000 ms apart, silent)", g.dealThreads, busy);
  add("Deal pauses between the frames, all threads", fixed(dealCpu, 5),
      "≤ " + fixed(kSilentShare, 4), busy, dealCpu <= kSilentShare);
  addThreads("Key wait (name prompt, 3 s)", g.keyWaitThreads, busy);
  addThreads("Round intro stream (a write a second, 4 s)", g.introThreads, busy, 0.005);
  // A third of the 0.0010 the title cost when every frame worked out the
  // look of all 2000 cells.
  addThreads("Title animation (5.5 s)", g.titleThreads, busy, 0.00033);
  add("Title animation (5.5 s), from the frames' CPU stamps", fixed(titleCpu, 5), "report", busy);
  add("Goodbye animation (3 s), all threads", fixed(goodbyeCpu, 5), "report", busy);
}

namespace {

// The builds the title runs with: the game built here, or those that
// BENCH_TITLE_BUILDS names (paths, separated by colons), run in turn.
std::vector<std::string> titleBuilds() {
  std::vector<std::string> builds;
  if (const char* listed = std::getenv("BENCH_TITLE_BUILDS")) {
    std::istringstream paths(listed);
    for (std::string path; std::getline(paths, path, ':');)
      if (!path.empty()) builds.push_back(path);
  }
  if (builds.empty()) builds.push_back(PENTAFLASH_BIN);
  return builds;
}

}  // namespace

void titleBesideFloor() {
  // Each run: the game's title beside a bare loop that writes the frames of
  // the run before it at their times, both at once, so that the machine's
  // load, which moves what a wakeup costs, weighs on both alike. Several
  // builds go in turn, run by run, each beside its own floor, so that they
  // meet the same moments of the machine's load.
  constexpr double kGoal = 1.15;
  const char* runsWanted = std::getenv("BENCH_TITLE_RUNS");
  const int runs = runsWanted != nullptr ? std::max(1, std::atoi(runsWanted)) : 9;
  const std::vector<std::string> builds = titleBuilds();
  struct Figures {
    std::vector<Frame> previous;
    std::vector<double> ratios, mains, floors;
  };
  std::vector<Figures> figures(builds.size());
  progress("the title beside its floor: a first run for the frames");
  for (size_t b = 0; b < builds.size(); ++b)
    figures[b].previous = titleRun(builds[b], {}, nullptr).first;
  for (int run = 1; run <= runs; ++run) {
    progress("the title beside its floor, run " + std::to_string(run) + " of " +
             std::to_string(runs));
    for (size_t b = 0; b < builds.size(); ++b) {
      Figures& f = figures[b];
      double floorCpu = NAN;
      auto [frames, mainCpu] = titleRun(builds[b], f.previous, &floorCpu);
      f.previous = std::move(frames);
      f.mains.push_back(mainCpu);
      f.floors.push_back(floorCpu);
      f.ratios.push_back(mainCpu / floorCpu);
    }
  }
  section("The title's CPU beside its floor (" + std::to_string(runs) +
          " runs, each beside a bare loop writing the same frames at the same time)");
  for (size_t b = 0; b < builds.size(); ++b) {
    const Figures& f = figures[b];
    const std::string of = builds.size() > 1 ? " [" + builds[b] + "]" : "";
    add("Title animation (5.5 s), the game's own (main) thread" + of,
        fixed(percentile(f.mains, 50), 5) + " median, " + fixed(percentile(f.mains, 100), 5) +
            " worst",
        "report");
    add("Title animation (5.5 s), its frames replayed by a bare loop (the floor)" + of,
        fixed(percentile(f.floors, 50), 5) + " median, " + fixed(percentile(f.floors, 100), 5) +
            " worst",
        "report");
    double median = percentile(f.ratios, 50);
    add("Title animation (5.5 s), the game's own thread against its floor" + of,
        fixed(median, 2) + "x median (quartiles " + fixed(percentile(f.ratios, 25), 2) + "-" +
            fixed(percentile(f.ratios, 75), 2) + "x), " + fixed(percentile(f.ratios, 100), 2) +
            "x worst",
        "median ≤ " + fixed(kGoal, 2) + "x", "the floor of the same run", median <= kGoal);
  }
}

void keyWaitWithoutDevice(double busyShare) {
  progress("key wait with no audio device");
  GameRun run(PENTAFLASH_BIN, Audio::machine);
  Watch& w = run.watch;
  ThreadLedger::Totals totals;
  reachRoundIntro(w, [&] {
    w.record(200);
    totals = w.threadsOver(3000);
  });
  run.terminal.send("*");
  section("CPU while waiting, with " + audioName(Audio::machine));
  addThreads("Key wait (name prompt, 3 s)", totals, "busy-wait pause " + fixed(busyShare, 3));
}

}  // namespace pf::bench
