#include "terminal_bytes.h"

#include "figure_table.h"

namespace pf::bench {

namespace {

void addBytes(const std::string& what, const std::vector<std::vector<Frame>>& groups) {
  if (groups.empty()) {
    add("Bytes per " + what, "no frames seen", "≤ 1.5 × changed cells");
    return;
  }
  FrameBytes total;
  std::vector<double> sent;
  for (const auto& g : groups) {
    FrameBytes b = bytesOf(g);
    sent.push_back(static_cast<double>(b.sent));
    total.sent += b.sent;
    total.changedCellBytes += b.changedCellBytes;
    total.fullRepaintBytes += b.fullRepaintBytes;
    total.changedCells += b.changedCells;
  }
  double n = static_cast<double>(groups.size());
  double ratio = static_cast<double>(total.sent) / static_cast<double>(total.changedCellBytes);
  add("Bytes per " + what + " (mean of " + std::to_string(groups.size()) + ")",
      fixed(total.sent / n, 0) + " B, median " + fixed(percentile(sent, 50), 0) + " B (" +
          fixed(ratio, 2) + " × changed cells)",
      "≤ " + fixed(1.5 * total.changedCellBytes / n, 0) + " B (1.5 × " +
          fixed(total.changedCellBytes / n, 0) + " B for " + fixed(total.changedCells / n, 0) +
          " changed cells)",
      "full repaint " + fixed(total.fullRepaintBytes / n, 0) + " B", ratio <= 1.5);
}

// Each frame after the first, on its own.
std::vector<std::vector<Frame>> oneByOne(const std::vector<Frame>& frames) {
  std::vector<std::vector<Frame>> out;
  for (size_t i = 1; i < frames.size(); ++i) out.push_back({frames[i]});
  return out;
}

}  // namespace

void addTerminalBytes(const StandardGame& g) {
  section("Bytes to the terminal");
  addBytes("deal (standard)", g.perDeal);
  addBytes("title burst (10 writes)", g.titleBursts);
  addBytes("goodbye pass", oneByOne(g.goodbye));
  addBytes("round intro write", oneByOne(g.intro));
}

}  // namespace pf::bench
