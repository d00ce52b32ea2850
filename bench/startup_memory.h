// SPDX-License-Identifier: MIT
// Start-up and memory: how soon the first picture shows after a start,
// beside a small curses program started in the same way in the same run,
// and the peak resident memory of the game and the document viewer, beside
// a pager showing the same document.
#pragma once

#include <optional>
#include <vector>

namespace pf::bench {

// Starts the game (muted, with no audio device and with one) and the peers
// in turn, several times each, and adds the times to the first picture,
// held to boggle's; then the instructions from start to quit, muted held to
// nano's.
void startUp();
// The largest of the games' peaks (kB, from GNU time; empty where unknown).
void addPeakMemory(const std::vector<std::optional<long>>& peaksKb);
// Runs showdocs and the peer pager under GNU time and adds their peaks.
void viewerMemory();

}  // namespace pf::bench
