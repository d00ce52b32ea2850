#include "waiting_cpu.h"

#include <cmath>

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
  double introCpu = cpuShareOf(g.intro);
  double titleCpu = cpuShareOf(g.title);
  double goodbyeCpu = cpuShareOf(g.goodbye);
  section("CPU while waiting (CPU s per wall s, all threads, from /proc)");
  std::string busy = "busy-wait pause " + fixed(busyShare, 3);
  add("Standard deal pauses (20 of 6000 ms)", fixed(dealCpu, 5), "≤ 0.005", busy, dealCpu <= 0.005);
  add("Key wait (name prompt, 3 s)", fixed(g.keyWaitCpu, 5), "≤ 0.005", busy,
      g.keyWaitCpu <= 0.005);
  add("Round intro stream (a write a second, 4 s)", fixed(introCpu, 5), "≤ 0.005", busy,
      introCpu <= 0.005);
  add("Title animation (5.5 s)", fixed(titleCpu, 5), "report", busy);
  add("Goodbye animation (3 s)", fixed(goodbyeCpu, 5), "report", busy);
}

}  // namespace pf::bench
