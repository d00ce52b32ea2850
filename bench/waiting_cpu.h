// SPDX-License-Identifier: MIT
// CPU while waiting: the share of a core the game uses in its pauses, key
// waits and slow animations, against a pause that spins.
#pragma once

#include "played_games.h"

namespace pf::bench {

// CPU seconds per wall second of a program whose pause spins on the clock.
double busyBaseline();

// The figures from a standard game, beside the busy-wait baseline.
void addWaitingCpu(const StandardGame& g, double busyShare);
// The title's main thread, run after run, beside the same frames written
// by a bare loop (its floor): the ratio's median, quartiles and worst.
// BENCH_TITLE_RUNS sets the number of runs (9); BENCH_TITLE_BUILDS, paths
// separated by colons, names builds of the game to run in turn, run by run,
// in place of the one built here.
void titleBesideFloor();
// Starts the game with no audio device and adds its threads' CPU and
// wakeups while it waits for the first team's name.
void keyWaitWithoutDevice(double busyShare);

}  // namespace pf::bench
