// SPDX-License-Identifier: MIT
// CPU time of whole simulated games, from the Google Benchmark.
#pragma once

namespace pf::bench {

// Runs the simulation benchmark and adds its figures.
void simulation();

}  // namespace pf::bench
