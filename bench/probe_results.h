// SPDX-License-Identifier: MIT
// What the benchmark's probe programs share: the results file named by
// BENCH_RESULTS, and the wall-clock length of a call.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace pf::bench {

inline double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double timedMs(const std::function<void()>& f) {
  double start = wallMs();
  f();
  return wallMs() - start;
}

// The results file; a probe started without BENCH_RESULTS says so and ends
// with status 2.
inline std::ofstream openResults() {
  const char* path = std::getenv("BENCH_RESULTS");
  if (path == nullptr) {
    std::fputs("BENCH_RESULTS must name the results file\n", stderr);
    std::exit(2);
  }
  return std::ofstream(path);
}

}  // namespace pf::bench
