// SPDX-License-Identifier: MIT
// The length of tone-sequence calls on the real terminal platform and the
// real clock, as the audio device comes and goes: the first sequence while
// the device is still opening, one with the device open, and one after a
// silence long enough for the device to have closed again. Run in a
// pseudo-terminal; writes "name measured-ms asked-ms" lines to the file named
// by BENCH_RESULTS.
#include <functional>

#include "bench/probe_results.h"
#include "console/console.h"
#include "console/tones.h"
#include "terminal/terminal_platform.h"

using pf::bench::timedMs;

int main() {
  std::ofstream results = pf::bench::openResults();
  pf::TerminalPlatform platform;
  platform.start();
  pf::Console con(platform);
  con.writeText("TONE CALLS");
  auto report = [&](const char* name, double asked, const std::function<void()>& f) {
    results << name << " " << timedMs(f) << " " << asked << "\n";
  };
  report("toneError-while-the-device-opens", 500, [&] { pf::toneError(con); });
  con.delayMs(300);
  report("toneError-device-open", 500, [&] { pf::toneError(con); });
  report("toneCorrect-device-open", 100, [&] { pf::toneCorrect(con); });
  con.delayMs(6000);  // longer than the silence that closes the device
  report("toneError-device-reopened", 500, [&] { pf::toneError(con); });
  report("toneFall-after-it", 1800, [&] { pf::toneFall(con); });
  platform.restore();
  return 0;
}
