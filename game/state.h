// SPDX-License-Identifier: MIT
// The one record of the game that every operation reads and writes, and
// the steps that set it anew.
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

// A yes/no flag of the game's record. The rules name its two values by
// letters ("y" and "n"; "Y" and "N" for playAgain); one type for every flag
// makes each test of one a test of yes or no, so no letter or case can be
// told apart from the other by mistake. The values are those letters.
enum class Flag : char { no = 'n', yes = 'y' };

constexpr Flag flagOf(bool yes) { return yes ? Flag::yes : Flag::no; }

struct GameState {
  int16_t roundNumber = 1;
  int16_t winningTeam = 1;
  Flag playAgain = Flag::yes;
  Flag tieFlag = Flag::no;
  Flag quitFlag = Flag::no;
  char commandKey = '9';
  Flag tenWordsFlag = Flag::no;
  Flag tieBreakerMode = Flag::no;
  std::array<Team, 3> teams{};  // teams 1 and 2; 0 unused
  LetterPool letterPool;
  Board board;
  int16_t dealCounter = 0;
  TopTenTable topTen;
  int16_t bonusCorrect = 0;
  int16_t bonusStrikes = 0;
};

// The state's changes when something starts, each in one place; the screens
// that start it call them at their moment.
//
// A run (initGame): another game is wanted, no tie, no quit, no words.
void startRun(GameState& s);
// A game (the title screen): both scores 0, and its rounds are regular ones
// until the third is over.
void startGame(GameState& s);
// A round (resetRound): no team has ten words, every letter is in the pool
// and the board is one blank.
void startRound(GameState& s);
// The dealing of a round (when the round's intro has read its Enter): both
// word counts and the deal counter 0. Until then the panels still list the
// words of the round before.
void startDealing(GameState& s);
// The bonus round: no answer judged yet.
void startBonusRound(GameState& s);

// Scores and counters are signed 16-bit and wrap as such.
inline int16_t add16(int16_t a, int b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a + b));
}

}  // namespace pf
