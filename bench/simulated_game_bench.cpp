// CPU time of one complete simulated game: three rounds with claims, the
// bonus round and the top-ten table, on the simulated platform.
#include <benchmark/benchmark.h>

#include <string>

#include "game/main_flow.h"
#include "support/auto_player.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

void playOneGame(const PacingProfile& pacing, uint32_t seed) {
  SimGame sg(pacing, seed);
  PlayerPlan plan;
  plan.addToDictionary = 'Y';
  int claims = 0;
  plan.claimedWord = [](Game& game) { return fiveDifferentBoardLetters(game); };
  plan.duringRound = [&](Game& game) {
    // Two claims per round by alternating teams, then let the letters run out.
    if (claims < 2 * game.state.roundNumber && !fiveDifferentBoardLetters(game).empty())
      return std::string((claims++ % 2) ? "l" : "a");
    return std::string();
  };
  plan.bonusAnswer = [](Game&) { return std::string("wrong"); };
  AutoPlayer player(sg, plan);
  try {
    gameMain(sg.game);
  } catch (const ProgramEnd&) {
  }
}

void BM_SimulatedGame(benchmark::State& state, const PacingProfile* pacing) {
  TempFolder folder;
  folder.copyDataFile("dictiona");
  folder.copyDataFile("WORDS");
  folder.copyDataFile("TP");
  const std::string dictionary = folder.read("dictiona");
  const std::string topTen = folder.read("TP");
  uint32_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    folder.write("dictiona", dictionary);
    folder.write("TP", topTen);
    state.ResumeTiming();
    playOneGame(*pacing, seed++);
  }
}

BENCHMARK_CAPTURE(BM_SimulatedGame, standard, &PacingProfile::standard)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_SimulatedGame, quick, &PacingProfile::quick)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace pf::test

BENCHMARK_MAIN();
