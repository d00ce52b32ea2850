// SPDX-License-Identifier: MIT
// Timing on the real clock: the game's pauses at both paces, the tones'
// lengths (as the calls take and as the audio device records them) and the
// long hold.
#pragma once

#include "played_games.h"

namespace pf::bench {

void addStandardTiming(const StandardGame& g);
void addQuickTiming(const QuickGame& g);
// Runs the timing probe with ALSA's file plugin recording and adds its figures.
void tonesAndHold();

}  // namespace pf::bench
