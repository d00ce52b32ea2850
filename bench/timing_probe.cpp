// The console's pauses and the game's tone sequences on the real terminal
// platform and the real clock. Run in a pseudo-terminal; writes one
// "name milliseconds" line per measurement to the file named by
// BENCH_RESULTS. With SDL's disk audio driver the tones are recorded as
// samples for the benchmark to measure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "console/console.h"
#include "console/tones.h"
#include "terminal/terminal_platform.h"

namespace {

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double timed(const std::function<void()>& f) {
  double start = nowMs();
  f();
  return nowMs() - start;
}

}  // namespace

int main() {
  const char* resultsPath = std::getenv("BENCH_RESULTS");
  if (resultsPath == nullptr) {
    std::fputs("BENCH_RESULTS must name the results file\n", stderr);
    return 2;
  }
  std::ofstream results(resultsPath);
  pf::TerminalPlatform platform;
  double opened = nowMs();
  platform.start();
  pf::Console con(platform);
  con.writeText("TIMING");
  con.delayMs(300);  // the audio device settles
  double tonesStart = nowMs();
  results << "toneError " << timed([&] { pf::toneError(con); }) << "\n";
  con.delayMs(300);
  results << "toneFall " << timed([&] { pf::toneFall(con); }) << "\n";
  // From the first tone's start to the last one's end, on the clock.
  results << "tonesSpan " << nowMs() - tonesStart << "\n";
  con.delayMs(300);
  results << "delay30000 " << timed([&] { con.delayMs(30000); }) << "\n";
  platform.restore();
  results << "audioOpenMs " << nowMs() - opened << "\n";  // for the record
  return 0;
}
