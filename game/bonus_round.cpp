// SPDX-License-Identifier: MIT
#include "game/bonus_round.h"

#include <array>

#include "console/colours.h"
#include "console/kit.h"
#include "console/tones.h"
#include "files/text_file.h"
#include "game/data_files.h"
#include "game/dictionary.h"
#include "game/word_claims.h"

namespace pf {

namespace {

constexpr int kWordListLines = 795;
constexpr int kWordLength = 5;
constexpr int kStrikesToEnd = 3;
constexpr int kPointsPerWord = 10;
// Shown for a letter the target word does not have: a word list shorter
// than the drawn line number gives an empty target word.
constexpr char kMissingLetter = '?';

// Line n of the word list, read from the first line on; past the end of
// the file the line is empty.
Line readWordListLine(int n) {
  TextFile words;
  words.assign(kWordListFile);
  words.openRead();
  Line line;
  for (int i = 1; i <= n; ++i) line = words.readLine(Line::capacity());
  words.close();
  return line;
}

// A random order of the positions 1-5: each drawn again until it differs
// from every one drawn before it.
std::array<int, kWordLength> drawPositions(Console& con) {
  std::array<int, kWordLength> p{};
  for (int i = 0; i < kWordLength; ++i) {
    bool repeated;
    do {
      p[i] = con.randomBelow(kWordLength);
      repeated = false;
      for (int j = 0; j < i; ++j) repeated = repeated || p[j] == p[i];
    } while (repeated);
  }
  for (int& position : p) ++position;
  return p;
}

std::string scramble(const Line& target, const std::array<int, kWordLength>& positions) {
  std::string scrambled;
  for (int position : positions) {
    size_t i = static_cast<size_t>(position - 1);
    scrambled.push_back(i < target.size() ? target[i] : kMissingLetter);
  }
  return scrambled;
}

// The pairs (i, j) of an answer letter i and a target letter j that are
// equal. Five pairs mean the answer is made of the target's letters.
int letterPairs(std::string_view answer, const Line& target) {
  int pairs = 0;
  for (char a : answer)
    for (size_t j = 0; j < target.size() && j < static_cast<size_t>(kWordLength); ++j)
      if (a == target[j]) ++pairs;
  return pairs;
}

// Minutes and seconds only: the round goes on in the start minute, and in a
// later minute until it reaches the start second.
bool timeLeft(const TimeOfDay& start, const TimeOfDay& latest) {
  return latest.second < start.second || latest.minute == start.minute;
}

Team& winner(Game& game) { return game.state.teams[game.state.winningTeam]; }

}  // namespace

void chooseWinner(Game& game) {
  game.state.winningTeam = game.state.teams[1].score > game.state.teams[2].score ? 1 : 2;
}

void bonusRound(Game& game) {
  Console& con = game.console;
  GameState& s = game.state;
  con.setTextColour(kWhite);
  resetScreen(con);
  chooseWinner(game);
  startBonusRound(s);
  bonusIntro(game);

  con.randomize();
  TimeOfDay start = con.getTime();
  resetScreen(con);
  for (;;) {
    Line target = readWordListLine(con.randomBelow(kWordListLines) + 1);
    std::string scrambled = scramble(target, drawPositions(con));
    drawBonusScore(game);
    drawScrambledLetters(game, scrambled);
    std::string answer = readBonusAnswer(game);
    TimeOfDay latest = con.getTime();

    // Another word made of the same letters counts when the dictionary has it.
    if (answer.size() == kWordLength && target.view() != answer && dictionaryHolds(game, answer) &&
        letterPairs(answer, target) == kWordLength)
      target = answer;

    if (target.view() == answer) {
      s.bonusCorrect = add16(s.bonusCorrect, 1);
      drawBonusCorrect(game);
      winner(game).score = add16(winner(game).score, kPointsPerWord);
      drawBonusScore(game);
    } else {
      toneError(con);
      s.bonusStrikes = add16(s.bonusStrikes, 1);
      drawBonusStrikes(game);
      if (s.bonusStrikes == kStrikesToEnd) {
        toneFall(con);
        break;
      }
    }
    if (!timeLeft(start, latest)) break;
  }

  if (game.pacing.bonusEndFanfare) {
    toneRise(con);
    con.delayMs(200);
  }
}

void bonusIntro(Game& game) {
  Console& con = game.console;
  resetScreen(con);
  con.setBackground(kCyan);
  con.gotoXY(13, 15);
  con.setTextColour(kWhite);
  con.writeText(winner(game).name);
  con.writeLine(", PRESS ENTER TO BEGIN YOUR BONUS ROUND...");
  framedBox(con, 5, 4, 75, 10, kMagenta);
  con.setTextColour(kWhite);
  con.writeLine();
  con.writeLine("          B   O   N   U   S             R   O   U   N   D");
  con.writeLine();
  con.writeLine();
  con.writeText("                       S C R A M B L I T Z");
  waitForEnter(con);
}

void drawBonusScore(Game& game) {
  Console& con = game.console;
  framedBox(con, 32, 20, 46, 21, kMagenta);
  con.writeText(" SCORE: ");
  con.writeNumber(winner(game).score);
}

void drawScrambledLetters(Game& game, std::string_view scrambled) {
  Console& con = game.console;
  framedBox(con, 24, 7, 54, 14, kCyan);
  con.writeLine();
  for (char letter : scrambled.substr(0, kWordLength)) {
    con.writeText("    ");
    con.writeChar(letter);
  }
  con.writeLine();
}

void drawBonusCorrect(Game& game) {
  Console& con = game.console;
  framedBox(con, 2, 2, 15, 3, kMagenta);
  con.writeText(" CORRECT: ");
  con.writeNumber(game.state.bonusCorrect);
}

void drawBonusStrikes(Game& game) {
  Console& con = game.console;
  framedBox(con, 65, 2, 78, 3, kMagenta);
  con.writeText(" STRIKES: ");
  for (int i = 0; i < game.state.bonusStrikes; ++i) con.writeChar('X');
}

std::string readBonusAnswer(Game& game) {
  Console& con = game.console;
  con.setWindow(28, 12, 48, 12);
  con.setBackground(kMagenta);
  con.clearWindow();
  con.writeText("UNSCRAMBLE>");
  Line typed = con.readLine(Line::capacity());
  upperCaseText(typed);
  if (typed.size() != kWordLength) return "n";
  return lowerCaseWord(typed).str();
}

}  // namespace pf
