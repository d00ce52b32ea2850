// SPDX-License-Identifier: MIT
// What the programs cost a player and a host, measured from outside on the
// built programs in a pseudo-terminal: CPU while waiting, bytes sent to the
// terminal, the accuracy of pauses and tones on the real clock, key latency,
// start-up time and memory; and, from the simulation benchmark, the CPU time
// of a whole game. Runs each measurement and prints one table, each figure
// beside its target.
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "audio_library_load.h"
#include "curses_cross_check.h"
#include "figure_table.h"
#include "key_latency.h"
#include "pause_tone_timing.h"
#include "played_games.h"
#include "simulation_figures.h"
#include "startup_memory.h"
#include "terminal_bytes.h"
#include "waiting_cpu.h"
#include "whole_game_bytes.h"

int main() {
  using namespace pf::bench;
  int failures = 0;
  // BENCH_ONLY=standard,quick,... runs only those parts.
  const char* only = std::getenv("BENCH_ONLY");
  auto attempt = [&](const char* what, auto&& f) {
    if (only != nullptr &&
        std::string(only).find(std::string(what).substr(0, 5)) == std::string::npos)
      return;
    try {
      f();
    } catch (const std::exception& e) {
      ++failures;
      std::cerr << "bench: " << what << " failed: " << e.what() << std::endl;
      add(what, "FAILED (see the messages above)", "", "", false);
    }
  };
  double busy = NAN;
  std::optional<long> standardPeak, quickPeak;
  attempt("busy-wait baseline", [&] { busy = busyBaseline(); });
  attempt("standard game", [&] {
    // With a device that takes the samples in real time, as a sound card
    // does: its thread's CPU and wakeups are the audio's share.
    StandardGame g = playStandardGame(Audio::disk);
    standardPeak = g.peakKb;
    addWaitingCpu(g, busy);
    addTerminalBytes(g);
    addStandardTiming(g);
    addKeyLatency(g);
  });
  attempt("standard game without a device", [&] { keyWaitWithoutDevice(busy); });
  attempt("title CPU beside its floor", [] { titleBesideFloor(); });
  attempt("quick game", [&] {
    QuickGame g = playQuickGame();
    quickPeak = g.peakKb;
    addQuickTiming(g);
    addQuickKeyLatency(g);
    addQuickTerminalBytes(g);
  });
  attempt("bytes: whole games beside ncurses", [] { wholeGamesBesideCurses(); });
  attempt("bytes: the ncurses replayer beside nano", [] { cursesBesideNano(); });
  attempt("tones and holds", [] { tonesAndHold(); });
  attempt("simulation", [] { simulation(); });
  section("Start-up and memory");
  attempt("start-up", [] { startUp(); });
  attempt("start-up: the audio library's load", [] { audioLibraryLoad(); });
  addPeakMemory({standardPeak, quickPeak});
  attempt("viewer memory", [] { viewerMemory(); });
  printTable();
  return failures == 0 ? 0 : 1;
}
