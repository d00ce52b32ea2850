// Start-up and memory: how soon the title shows after the program starts,
// and the games' peak resident memory.
#pragma once

#include <optional>
#include <vector>

namespace pf::bench {

// Starts the game a few times and adds the time to its first frame.
void startUp();
// The largest of the games' peaks (kB, from GNU time; empty where unknown).
void addPeakMemory(const std::vector<std::optional<long>>& peaksKb);

}  // namespace pf::bench
