// SPDX-License-Identifier: MIT
// The console's pauses and the game's tone sequences on the real terminal
// platform and the real clock. Run in a pseudo-terminal; writes one
// "name milliseconds" line per measurement to the file named by
// BENCH_RESULTS. With ALSA's file plugin the tones are recorded as
// samples for the benchmark to measure.
#include "bench/probe_results.h"
#include "console/console.h"
#include "console/tones.h"
#include "terminal/terminal_platform.h"

using pf::bench::timedMs;
using pf::bench::wallMs;

int main() {
  std::ofstream results = pf::bench::openResults();
  pf::TerminalPlatform platform;
  double opened = wallMs();
  platform.start();
  pf::Console con(platform);
  con.writeText("TIMING");
  con.delayMs(300);  // the audio device settles
  double tonesStart = wallMs();
  results << "toneError " << timedMs([&] { pf::toneError(con); }) << "\n";
  con.delayMs(300);
  results << "toneFall " << timedMs([&] { pf::toneFall(con); }) << "\n";
  // From the first tone's start to the last one's end, on the clock.
  results << "tonesSpan " << wallMs() - tonesStart << "\n";
  con.delayMs(300);
  results << "delay30000 " << timedMs([&] { con.delayMs(30000); }) << "\n";
  platform.restore();
  results << "audioOpenMs " << wallMs() - opened << "\n";  // for the record
  return 0;
}
