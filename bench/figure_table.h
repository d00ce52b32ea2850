// SPDX-License-Identifier: MIT
// The benchmark's table of figures, each beside its target, and the
// statistics and formatting its figures are made with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pf::bench {

// A heading row.
void section(const std::string& title);
// A figure; met, when given, says whether it meets its target.
void add(const std::string& figure, const std::string& measured, const std::string& target = "",
         const std::string& baseline = "", std::optional<bool> met = std::nullopt);
// A line printed after the table: what does not fit in a row, such as a
// list of the frames that miss a target.
void addAfterTable(const std::string& line);
// The table so far, as Markdown, on standard output, and then the lines
// that follow it.
void printTable();

// One line of progress on standard error.
void progress(const std::string& what);

std::string fixed(double value, int decimals);

// The value below which p per cent of the values lie (p = 100: the largest);
// NaN for none.
double percentile(std::vector<double> values, double p);
double mean(const std::vector<double>& values);

// Within 1 % or 10 ms of the length, whichever allows more.
bool onTime(double measuredMs, double wantedMs);
std::string timeTarget(double wantedMs);

}  // namespace pf::bench
