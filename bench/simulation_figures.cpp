// SPDX-License-Identifier: MIT
#include "simulation_figures.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

// Runs the simulated-game benchmark as a child process, collects its JSON output and adds one
// table row for each pace. The row's verdict rests on the replayed game alone; the scripted
// player's time is only a remark.
void simulation() {
  progress("simulated games");
  std::string command = std::string(BENCH_SIMULATION_BIN) + " --benchmark_format=json 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw Failure("cannot run the simulation benchmark");
  std::string json;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) json.append(buffer, n);
  ::pclose(pipe);
  auto cpuOf = [&](const std::string& name) -> double {
    // The benchmark library appends /process_time to names measured by process CPU time. The
    // cpu_time is then sought from that name onwards, so it belongs to the same entry.
    size_t at = json.find("\"name\": \"" + name + "/process_time\"");
    if (at == std::string::npos) return NAN;
    size_t cpu = json.find("\"cpu_time\": ", at);
    return cpu == std::string::npos ? NAN : std::stod(json.substr(cpu + 12));
  };
  section("Simulation (CPU time of one whole game: 3 rounds, claims, bonus round, top ten)");
  for (const char* pace : {"standard", "quick"}) {
    double alone = cpuOf(std::string("BM_GameAlone/") + pace);
    double scripted = cpuOf(std::string("BM_GameWithScriptedPlayer/") + pace);
    // A missing result is NAN, which compares false, so it cannot pass.
    add(std::string("Simulated game, ") + pace + " (keys replayed)", fixed(alone, 2) + " ms",
        "< 20 ms", "with the screen-reading scripted player " + fixed(scripted, 2) + " ms",
        alone < 20);
  }
}

}  // namespace pf::bench
