// SPDX-License-Identifier: MIT
// CPU time of one complete simulated game: three rounds with claims, the
// bonus round and the top-ten table, on the simulated platform.
//
// Two ways of playing it: with the scripted player, which reads the whole
// screen at every key wait to decide what to type (that reading is most of
// its cost), and the game alone, replaying the keys the scripted player gave
// at the virtual times it gave them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/main_flow.h"
#include "support/auto_player.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

struct TimedKeys {
  uint64_t atMs;
  std::string keys;
};

// What a game left behind, to check that a replay played the same game.
struct Outcome {
  Screen screen;
  uint64_t endMs = 0;
  std::string topTen;
  bool operator==(const Outcome&) const = default;
};

// A game that does not end (say, a screen the scripted player does not
// know) ends the benchmark with the screen it was stuck on.
struct GameStuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void runToEnd(SimGame& sg) {
  try {
    gameMain(sg.game);
  } catch (const ProgramEnd&) {
  } catch (const std::runtime_error& e) {
    throw GameStuck(std::string(e.what()) + " on this screen:\n" + sg.picture());
  }
}

Outcome outcomeOf(SimGame& sg, const TempFolder& folder) {
  return Outcome{sg.screen(), sg.sim.now(), folder.read("TP")};
}

// Plays one game with the scripted player; keys, when given, receives every
// answer with its virtual time.
Outcome playScripted(const PacingProfile& pacing, uint32_t seed, const TempFolder& folder,
                     std::vector<TimedKeys>* keys) {
  SimGame sg(pacing, seed);
  PlayerPlan plan;
  plan.addToDictionary = 'Y';
  int claims = 0;
  plan.claimedWord = [](Game& game) { return fiveDifferentBoardLetters(game); };
  plan.duringRound = [&](Game& game) {
    // Three claims per round, two by team 1 and one by team 2 (so that the
    // scores part and no tie-breaker goes on for ever), then let the letters
    // run out.
    if (claims < 3 * game.state.roundNumber && !fiveDifferentBoardLetters(game).empty())
      return std::string((claims++ % 3 == 1) ? "l" : "a");
    return std::string();
  };
  plan.bonusAnswer = [](Game&) { return std::string("wrong"); };
  AutoPlayer player(sg, plan);
  if (keys != nullptr) {
    auto answer = sg.sim.onIdle;
    sg.sim.onIdle = [&, answer](SimulatedPlatform& sim) {
      size_t before = player.log().size();
      answer(sim);
      if (player.log().size() == before) return;
      const std::string& entry = player.log().back();
      keys->push_back({sim.now(), entry.substr(entry.find(':') + 1)});
    };
  }
  runToEnd(sg);
  return outcomeOf(sg, folder);
}

void replay(SimGame& sg, const std::vector<TimedKeys>& keys) {
  for (const TimedKeys& k : keys) sg.sim.typeAt(k.atMs, k.keys);
  runToEnd(sg);
}

// A folder with the delivered data files, put back as delivered before each
// game (a game adds words to the dictionary and rewrites the table).
class GameFiles {
 public:
  GameFiles() {
    for (const char* name : {"dictiona", "WORDS", "TP"}) folder_.copyDataFile(name);
    dictionary_ = folder_.read("dictiona");
    topTen_ = folder_.read("TP");
  }
  void putBack() const {
    folder_.write("dictiona", dictionary_);
    folder_.write("TP", topTen_);
  }
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::string dictionary_, topTen_;
};

void BM_GameWithScriptedPlayer(benchmark::State& state, const PacingProfile* pacing) {
  GameFiles files;
  uint32_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    files.putBack();
    state.ResumeTiming();
    try {
      benchmark::DoNotOptimize(playScripted(*pacing, seed++, files.folder(), nullptr));
    } catch (const GameStuck& e) {
      std::fprintf(stderr, "seed %u: %s\n", seed - 1, e.what());
      state.SkipWithError("a scripted game did not end (the screen is on standard error)");
      break;
    }
  }
}

void playAlone(benchmark::State& state, const PacingProfile& pacing) {
  GameFiles files;
  constexpr uint32_t kSeed = 7;
  std::vector<TimedKeys> keys;
  files.putBack();
  // Every replay must end as the scripted game did, or the figure would be
  // of some other game.
  const Outcome expected = playScripted(pacing, kSeed, files.folder(), &keys);
  for (auto _ : state) {
    state.PauseTiming();
    files.putBack();
    SimGame sg(pacing, kSeed);
    state.ResumeTiming();
    replay(sg, keys);
    state.PauseTiming();
    bool same = outcomeOf(sg, files.folder()) == expected;
    state.ResumeTiming();
    if (!same) {
      state.SkipWithError("the replayed game did not end as the scripted game did");
      break;
    }
  }
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["virtual_minutes"] = static_cast<double>(expected.endMs) / 60000.0;
}

void BM_GameAlone(benchmark::State& state, const PacingProfile* pacing) {
  try {
    playAlone(state, *pacing);
  } catch (const GameStuck& e) {
    std::fprintf(stderr, "%s\n", e.what());
    state.SkipWithError("the game did not end (the screen is on standard error)");
  }
}

BENCHMARK_CAPTURE(BM_GameAlone, standard, &PacingProfile::standard)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_GameAlone, quick, &PacingProfile::quick)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_GameWithScriptedPlayer, standard, &PacingProfile::standard)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_GameWithScriptedPlayer, quick, &PacingProfile::quick)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace pf::test

BENCHMARK_MAIN();
