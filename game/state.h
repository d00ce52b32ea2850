// The one record of the game that every operation reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/short_string.h"

namespace pf {

using Name = ShortString<8>;
using Word = ShortString<5>;
using Line = ShortString<255>;

// The 100 letters that every round deals.
inline constexpr std::string_view LetterDistribution =
    "AAAAAAAAABBBCCCDDDDEEEEEEEEEEEEFFGGGHHIIIIIIIIIJKLLLLMMNNNNNNOOOOOOOOPPQRRRRRRSSSSTTTTTTUUUUVV"
    "WWXYYZ";

struct Team {
  std::array<Word, 11> foundWords{};  // entries 1 to 10; 0 unused
  int16_t wordCount = 0;
  Name name;
  int16_t score = 0;
};

using LetterPool = ShortString<255>;
using Board = ShortString<255>;

struct TopTenEntry {
  Name name;
  int16_t score = 0;
};

struct TopTenTable {
  std::array<TopTenEntry, 11> entries{};  // entries 1 to 10; 0 unused
};

struct GameState {
  int16_t roundNumber = 1;
  int16_t winningTeam = 1;
  char playAgain = 'Y';
  char tieFlag = 'n';
  char quitFlag = 'n';
  char commandKey = '9';
  char tenWordsFlag = 'n';
  char tieBreakerMode = 'n';
  std::array<Team, 3> teams{};  // teams 1 and 2; 0 unused
  LetterPool letterPool;
  Board board;
  int16_t dealCounter = 0;
  TopTenTable topTen;
  int16_t bonusCorrect = 0;
  int16_t bonusStrikes = 0;
};

// Scores and counters are signed 16-bit and wrap as such.
inline int16_t add16(int16_t a, int b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a + b));
}

}  // namespace pf
