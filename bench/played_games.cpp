// SPDX-License-Identifier: MIT
#include "played_games.h"

#include <sys/wait.h>

#include "figure_table.h"
#include "key_latency.h"

namespace pf::bench {

using e2e::PtyTerminal;

double quickPauseAfter(int count) { return 1500.0 - 5.0 * (101 - count); }

StandardGame playStandardGame(Audio audio) {
  StandardGame g;
  g.audio = audio;
  progress("standard game: title");
  GameRun run(PENTAFLASH_BIN, audio);
  PtyTerminal& t = run.terminal;
  Watch& w = run.watch;
  ThreadLedger titleLedger(w.pid());
  w.follow(&titleLedger);
  g.title = w.record(5500);
  titleLedger.sample();
  w.follow(nullptr);
  g.titleThreads = titleLedger.totals();
  g.titleBursts = bursts(g.title, 300);
  listFrames("title", g.title);
  // The first and last bursts may be cut short.
  if (g.titleBursts.size() > 2)
    g.titleBursts =
        std::vector<std::vector<Frame>>(g.titleBursts.begin() + 1, g.titleBursts.end() - 1);

  progress("standard game: names and key latency");
  reachRoundIntro(w, [&] {
    t.pump(200);
    g.keyWaitThreads = w.threadsOver(3000);
    g.echoMs = echoLatencies(w);
  });

  progress("standard game: round intro");
  ThreadLedger introLedger(w.pid());
  w.follow(&introLedger);
  g.intro = w.record(4000);
  introLedger.sample();
  w.follow(nullptr);
  g.introThreads = introLedger.totals();
  listFrames("intro", g.intro);
  t.send("\r");

  progress("standard game: 21 deals (about two minutes)");
  require(
      w.spinUntil([&] { return t.row(2).find("PUSH YOUR BUTTON") != std::string::npos; }, 15000),
      "no round", t);
  // A deal reaches the terminal as one burst a pause apart from the next
  // (the letter at the pause's end, then the next pass's count and board).
  ThreadLedger ledger(w.pid());
  w.follow(&ledger);
  g.dealFrames =
      w.record(150000, [](const std::vector<Frame>& f) { return bursts(f, 1000).size() >= 21; });
  for (Frame& f : w.record(50)) g.dealFrames.push_back(std::move(f));  // the last burst's rest
  ledger.sample();
  w.follow(nullptr);
  g.dealThreads = ledger.totals();
  listFrames("deal", g.dealFrames);
  g.perDeal = bursts(g.dealFrames, 1000);

  // In the quiet after a deal the window widens by a column and comes back:
  // the second full repaint is measured against writing every cell.
  progress("standard game: full repaint after a resize");
  t.resize(25, 81);
  w.record(300);
  t.resize(25, 80);
  std::vector<Frame> repaint = w.record(300);
  listFrames("repaint", repaint);
  for (const Frame& f : repaint) g.repaintSent += f.bytes;
  g.repaintModel = static_cast<int64_t>(fullRepaintBytes(pictureOf(t)));

  progress("standard game: goodbye");
  t.send("*");
  require(w.spinUntil([&] { return rowsHold(t, 12, 20, "HAVE A NICE DAY!"); }, 10000), "no goodbye",
          t);
  t.pump(300);
  g.goodbye = w.record(3000);
  listFrames("goodbye", g.goodbye);
  t.send(" ");
  auto status = t.waitExit(10000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure("pentaflash ended with " + e2e::describeStatus(status));
  g.peakKb = peakRssKb(run.timeReport);
  return g;
}

QuickGame playQuickGame() {
  QuickGame g;
  progress("quick game: deals and claims");
  GameRun run(PENTAFLASH_QUICK_BIN);
  PtyTerminal& t = run.terminal;
  Watch& w = run.watch;
  reachRoundIntro(w);
  t.send("\r");

  // Deal frames: those that change the remaining-letters count.
  int lastCount = -1;
  auto nextDeal = [&](double timeoutMs) -> std::optional<QuickGame::Deal> {
    std::optional<QuickGame::Deal> found;
    std::vector<Frame> seen = w.record(timeoutMs, [&](const std::vector<Frame>& frames) {
      int count = remainingCount(frames.back().after);
      if (count < 0 || count == lastCount || rowsHold(t, 8, 17, "ENTER WORD")) return false;
      // The round's first deal comes with the round's banner; before it
      // the count may already stand on the screen.
      if (lastCount < 0 && !rowsHold(t, 2, 2, "PUSH YOUR BUTTON")) return false;
      lastCount = count;
      found = QuickGame::Deal{frames.back().firstMs, count};
      return true;
    });
    listFrames("quick", seen);
    return found;
  };

  for (int i = 0; i < 8; ++i) {
    auto d = nextDeal(5000);
    require(d.has_value(), "no deal", t);
    g.deals.push_back(*d);
  }
  for (int i = 0; i < 4; ++i) {
    auto d = nextDeal(5000);
    require(d.has_value(), "no deal before a claim", t);
    double pause = quickPauseAfter(d->count);
    t.pump(static_cast<int>(pause / 2));
    t.send("a");
    std::vector<Frame> claim =
        w.record(5000, [&](const std::vector<Frame>&) { return rowsHold(t, 8, 17, "ENTER WORD"); });
    listFrames("claim", claim);
    require(rowsHold(t, 8, 17, "ENTER WORD"), "no claim", t);
    g.claimFirstMs.push_back(claim.back().firstMs - (d->atMs + pause));
    g.claimMs.push_back(claim.back().lastMs - (d->atMs + pause));
    g.claimFrames.push_back(std::move(claim));
    t.send("\r");  // an empty word: rejected, and dealing goes on
  }
  t.send("*");
  require(w.spinUntil([&] { return rowsHold(t, 12, 20, "HAVE A NICE DAY!"); }, 10000), "no goodbye",
          t);
  t.send(" ");
  auto status = t.waitExit(10000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure("pentaflash-quick ended with " + e2e::describeStatus(status));
  g.peakKb = peakRssKb(run.timeReport);
  return g;
}

}  // namespace pf::bench
