// SPDX-License-Identifier: MIT
// Key latency: from sending a key to seeing its effect on the terminal,
// beside what the pseudo-terminal and this harness cost by themselves.
#pragma once

#include <vector>

#include "played_games.h"
#include "process_watch.h"

namespace pf::bench {

// Types a key and erases it again, over and over, at a line input: the time
// from sending each key to seeing its echo (or the erasure) on the terminal.
std::vector<double> echoLatencies(Watch& w);

// The echo figures of a standard game, beside a raw echo by cat measured now.
void addKeyLatency(const StandardGame& g);
// How soon a claim made during a quick pause shows.
void addQuickKeyLatency(const QuickGame& g);

}  // namespace pf::bench
