// SPDX-License-Identifier: MIT
// Whole games played in a pseudo-terminal, recorded for the figures: what
// each stretch wrote and when, the key waits, and the peak memory.
#pragma once

#include <optional>
#include <vector>

#include "game_harness.h"
#include "process_watch.h"

namespace pf::bench {

// A standard-pace game: the title, the names (with a key wait and the echo
// of typed keys), the round intro, 21 deals, a full repaint after the window
// changed size, and the goodbye.
struct StandardGame {
  Audio audio = Audio::dummy;
  std::vector<Frame> title;                     // 5.5 s of the title animation
  std::vector<std::vector<Frame>> titleBursts;  // its whole bursts of writes
  std::vector<double> echoMs;                   // a typed key to its echo
  std::vector<Frame> intro;                     // 4 s of the round intro's stream
  std::vector<Frame> dealFrames;                // the 21 deals
  std::vector<std::vector<Frame>> perDeal;      // ... a burst each
  ThreadLedger::Totals titleThreads;            // each thread during the title animation
  ThreadLedger::Totals keyWaitThreads;          // each thread at the name prompt
  ThreadLedger::Totals introThreads;            // ... during the round intro's stream
  ThreadLedger::Totals dealThreads;             // ... and over the deals
  int64_t repaintSent = 0;                      // the full repaint after a resize
  int64_t repaintModel = 0;                     // ... and what the model needs for it
  std::vector<Frame> goodbye;                   // 3 s of the goodbye animation
  std::optional<long> peakKb;
};
StandardGame playStandardGame(Audio audio);

// A quick-pace game: eight deals, then four claims made halfway through a
// pause.
struct QuickGame {
  struct Deal {
    double atMs;
    int count;  // the remaining-letters count it shows
  };
  std::vector<Deal> deals;
  std::vector<double> claimFirstMs;             // from the pause's end to the claim's first byte
  std::vector<double> claimMs;                  // ... and to its last
  std::vector<std::vector<Frame>> claimFrames;  // each claim screen's frames
  std::optional<long> peakKb;
};
QuickGame playQuickGame();

// The quick pace's pause after the deal that showed the count.
double quickPauseAfter(int count);

}  // namespace pf::bench
