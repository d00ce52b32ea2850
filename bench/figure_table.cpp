// SPDX-License-Identifier: MIT
#include "figure_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numeric>

namespace pf::bench {

namespace {

// Collects figures in memory and prints them as a Markdown table with aligned columns, then the
// lines kept for after it. The two lists are shared by the functions below without a lock, so
// calls must not overlap between threads. Printing empties neither list: it belongs after the last
// figure, and a second call would repeat everything. Progress goes to standard error, apart from
// the table.
struct Row {
  std::string figure, measured, target, baseline, verdict;
};
std::vector<Row> table;
std::vector<std::string> afterTable;

// Characters, not bytes: the table holds a few non-ASCII signs.
size_t shownWidth(const std::string& text) {
  // UTF-8 continuation bytes have the top bits 10 and are skipped: "±" is 0xC2 0xB1 and counts
  // once.
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

void section(const std::string& title) { table.push_back({"**" + title + "**", "", "", "", ""}); }

void add(const std::string& figure, const std::string& measured, const std::string& target,
         const std::string& baseline, std::optional<bool> met) {
  // Three outcomes: no met leaves the column blank, which differs from false.
  std::string verdict = met ? (*met ? "met" : "MISSED") : "";
  table.push_back({figure, measured, target, baseline, verdict});
}

void addAfterTable(const std::string& line) { afterTable.push_back(line); }

void printTable() {
  const std::vector<std::string> heads = {"Figure", "Measured", "Target", "Baseline", "Verdict"};
  std::vector<size_t> width(heads.size());
  auto fields = [](const Row& r) {
    return std::vector<std::string>{r.figure, r.measured, r.target, r.baseline, r.verdict};
  };
  for (size_t i = 0; i < heads.size(); ++i) width[i] = heads[i].size();
  // Every row is measured before one is printed; line subtracts unsigned widths, and a field wider
  // than its column would wrap round.
  for (const Row& r : table) {
    auto f = fields(r);
    for (size_t i = 0; i < f.size(); ++i) width[i] = std::max(width[i], shownWidth(f[i]));
  }
  auto line = [&](const std::vector<std::string>& f) {
    std::string out = "|";
    for (size_t i = 0; i < f.size(); ++i)
      out += " " + f[i] + std::string(width[i] - shownWidth(f[i]), ' ') + " |";
    std::cout << out << "\n";
  };
  line(heads);
  // Dashes as wide as each column form the separator Markdown needs under the heads.
  std::vector<std::string> rule;
  for (size_t w : width) rule.push_back(std::string(w, '-'));
  line(rule);
  for (const Row& r : table) line(fields(r));
  if (!afterTable.empty()) std::cout << "\n";
  for (const std::string& l : afterTable) std::cout << l << "\n";
}

void progress(const std::string& what) { std::cerr << "bench: " << what << std::endl; }

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  // Nearest rank, with no interpolation: for 11 values and p = 50, ceil(5.5) - 1 = 5, the sixth
  // smallest.
  size_t index = static_cast<size_t>(std::ceil(p / 100.0 * values.size())) - 1;
  return values[std::min(index, values.size() - 1)];
}

double mean(const std::vector<double>& values) {
  return values.empty() ? NAN : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

bool onTime(double measuredMs, double wantedMs) {
  // The two allowances meet at 1000 ms: 500 ms may be off by 10, 3000 ms by 30, limits included.
  return std::abs(measuredMs - wantedMs) <= std::max(10.0, wantedMs * 0.01);
}

std::string timeTarget(double wantedMs) {
  // Repeats onTime's allowance, so the two must change together; 3000 gives "3000 ms ± 30".
  return fixed(wantedMs, 0) + " ms ± " + fixed(std::max(10.0, wantedMs * 0.01), 0);
}

}  // namespace pf::bench
