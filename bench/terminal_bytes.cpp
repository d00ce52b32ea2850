// SPDX-License-Identifier: MIT
#include "terminal_bytes.h"

#include <algorithm>
#include <cmath>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

namespace {

// Each group's bytes against what its changed cells need: the mean, and the
// worst group, which the target holds to.
void addBytes(const std::string& what, const std::vector<std::vector<Frame>>& groups) {
  // A kind of change that was never captured becomes a failed row instead of disappearing from the
  // table. It also keeps the means below from dividing by zero groups.
  if (groups.empty()) {
    add("Bytes per " + what, "no frames seen", "≤ 1.5 × changed cells", "", false);
    return;
  }
  FrameBytes total;
  std::vector<double> sent;
  double worst = 0;
  for (const auto& g : groups) {
    FrameBytes b = bytesOf(g);
    sent.push_back(static_cast<double>(b.sent));
    total.sent += b.sent;
    total.changedCellBytes += b.changedCellBytes;
    total.fullRepaintBytes += b.fullRepaintBytes;
    total.changedCells += b.changedCells;
    // A group in which no cell changed has no ratio, so it can't set the worst one, but its bytes
    // still count in the totals and the median.
    if (b.changedCellBytes > 0)
      worst =
          std::max(worst, static_cast<double>(b.sent) / static_cast<double>(b.changedCellBytes));
  }
  double n = static_cast<double>(groups.size());
  // The ratio of the sums, not the mean of the groups' ratios. Groups of 100 B for 100 and 300 B
  // for 200 give 400 / 300 = 1.33, while the worst is 1.5 and just passes.
  double ratio = static_cast<double>(total.sent) / static_cast<double>(total.changedCellBytes);
  add("Bytes per " + what + " (" + std::to_string(groups.size()) + ")",
      fixed(total.sent / n, 0) + " B mean, median " + fixed(percentile(sent, 50), 0) +
          " B: " + fixed(ratio, 2) + " × changed cells, worst " + fixed(worst, 2) + " ×",
      "each ≤ 1.5 × (" + fixed(total.changedCellBytes / n, 0) + " B for " +
          fixed(total.changedCells / n, 0) + " changed cells)",
      "full repaint " + fixed(total.fullRepaintBytes / n, 0) + " B", worst <= 1.5);
}

// Each frame after the first, on its own.
std::vector<std::vector<Frame>> oneByOne(const std::vector<Frame>& frames) {
  std::vector<std::vector<Frame>> out;
  // With fewer than two frames the result is empty, which addBytes reports as "no frames seen".
  for (size_t i = 1; i < frames.size(); ++i) out.push_back({frames[i]});
  return out;
}

}  // namespace

// Deals and title bursts arrive already grouped; the goodbye and intro frames are flat lists, so
// oneByOne makes each frame a group of its own.
void addTerminalBytes(const StandardGame& g) {
  section("Bytes to the terminal");
  addBytes("deal (standard)", g.perDeal);
  addBytes("title burst (10 writes)", g.titleBursts);
  addBytes("goodbye pass", oneByOne(g.goodbye));
  addBytes("round intro write", oneByOne(g.intro));
  double repaint = static_cast<double>(g.repaintSent) / static_cast<double>(g.repaintModel);
  add("Full repaint of the round screen (after a resize)",
      std::to_string(g.repaintSent) + " B: " + fixed(repaint, 2) + " × the model",
      "≤ 1.2 × (" + std::to_string(g.repaintModel) + " B for every cell)", "", repaint <= 1.2);
}

void addQuickTerminalBytes(const QuickGame& g) {
  section("Bytes to the terminal, quick pace");
  addBytes("claim screen (a team's key to the word entry)", g.claimFrames);
}

}  // namespace pf::bench
