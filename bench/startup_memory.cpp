#include "startup_memory.h"

#include <algorithm>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

void startUp() {
  progress("start-up");
  std::vector<double> firstFrameMs;
  for (int i = 0; i < 5; ++i) {
    GameFolder folder;
    double start = clockMs();
    e2e::PtyTerminal t(optionsFor(PENTAFLASH_BIN, folder));
    while (t.row(20).find("WOULD YOU LIKE INSTRUCTIONS") == std::string::npos) {
      t.pump(0);
      if (clockMs() - start > 10000) throw Failure("no title screen\n" + t.screenText());
    }
    firstFrameMs.push_back(clockMs() - start);
    t.send("!");
    t.waitExit(5000);
  }
  double median = percentile(firstFrameMs, 50);
  add("Time to the first frame (title shown; median of 5)", fixed(median, 1) + " ms", "< 50 ms", "",
      median < 50);
}

void addPeakMemory(const std::vector<std::optional<long>>& peaksKb) {
  std::optional<long> peak;
  for (const auto& p : peaksKb)
    if (p) peak = std::max(peak.value_or(0), *p);
  if (peak) {
    add("Peak resident memory (GNU time -v, a whole round each pace)",
        fixed(*peak / 1024.0, 1) + " MB", "< 16 MB", "", *peak < 16 * 1024);
  } else {
    add("Peak resident memory", "not measured (no GNU time, or the games did not run)", "< 16 MB",
        "", false);
  }
}

}  // namespace pf::bench
