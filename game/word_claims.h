// SPDX-License-Identifier: MIT
// Word claims: the entry screen, the four tests, scoring and the board's used letters.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

// The whole claim of the team named by GameState.commandKey ("A" team 1,
// "L" team 2): reads the word, judges it, scores an accepted word, lists it
// in the team's panel and blanks its letters on the board. On return
// tenWordsFlag tells the round loop whether the round is over.
void claimWord(Game& game);
// What the judging of a claimed word decides.
enum class Verdict { accepted, rejected };

// Tests in order: length 5, every character on the board, no character
// twice, the dictionary (with the offer to add a missing word). A rejection
// costs the team 5 x roundNumber points.
Verdict validateWord(Game& game, Line word, int team);
// a-z to A-Z in place over the whole text; other characters stay.
void upperCaseText(Line& text);
// Five characters, each the word's character plus 32 (mod 256): A-Z become
// a-z and a blank becomes "@". Positions past the end of a shorter word
// count as blanks.
Word lowerCaseWord(std::string_view word);
// Adds the letter values of characters 1 to 5 times roundNumber to the
// team's score.
void scoreWord(Game& game, int team, std::string_view word);
// The value of one character in scoreWord; 0 for anything but A-Z.
int letterValue(char ch);

}  // namespace pf
