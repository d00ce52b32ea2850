// SPDX-License-Identifier: MIT
#include "game/word_claims.h"

#include <array>
#include <utility>

#include "console/colours.h"
#include "console/kit.h"
#include "console/tones.h"
#include "game/dictionary.h"
#include "game/team_panels.h"
#include "game/yes_no.h"

namespace pf {

namespace {

constexpr size_t kWordLength = 5;

// The character pairs of the repetition test, compared in this order; the
// first equal pair decides.
constexpr std::array<std::pair<int, int>, 10> kRepeatPairs{
    {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 5}}};

Team& teamOf(Game& game, int team) { return game.state.teams[team == 2 ? 2 : 1]; }

bool allLettersOnBoard(const Board& board, const Line& word) {
  for (size_t i = 0; i < kWordLength; ++i)
    if (board.find(word[i]) == std::string_view::npos) return false;
  return true;
}

bool hasRepeatedLetter(const Line& word) {
  for (auto [a, b] : kRepeatPairs)
    if (word[a - 1] == word[b - 1]) return true;
  return false;
}

// The pause after a length, board or repetition message: the players read
// it in the standard pacing; the quick pacing goes straight on.
void holdRejection(Game& game) { game.console.delayMs(game.pacing.rejectionHoldMs); }

// The head of a rejection message: its "S O R R Y" line, an empty row when
// gap is set, and the word behind its indent.
void writeSorry(Console& con, std::string_view sorry, bool gap, std::string_view indent,
                const Line& word) {
  con.writeLine(sorry);
  if (gap) con.writeLine("");
  con.writeText(indent);
  con.writeLine(word);
}

void blankUsedLetters(Board& board, std::string_view word) {
  for (char ch : word.substr(0, kWordLength)) {
    size_t cell = board.find(ch);
    if (cell != std::string_view::npos) board[cell] = ' ';
  }
}

}  // namespace

int letterValue(char ch) {
  // Points of A to Z.
  static constexpr std::array<int, 26> kValues{1, 3, 3, 2,  1, 4, 2, 4, 1, 8, 5, 2, 3,
                                               1, 1, 3, 10, 1, 1, 1, 1, 5, 4, 9, 8, 10};
  return ch >= 'A' && ch <= 'Z' ? kValues[ch - 'A'] : 0;
}

void upperCaseText(Line& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

Word lowerCaseWord(std::string_view word) {
  std::string lower;
  for (size_t i = 0; i < kWordLength; ++i) {
    unsigned char ch = i < word.size() ? static_cast<unsigned char>(word[i]) : ' ';
    lower.push_back(static_cast<char>(static_cast<unsigned char>(ch + 32)));
  }
  return Word(lower);
}

void scoreWord(Game& game, int team, std::string_view word) {
  int sum = 0;
  for (char ch : word.substr(0, kWordLength)) sum += letterValue(ch);
  Team& t = teamOf(game, team);
  t.score = add16(t.score, sum * game.state.roundNumber);
}

Verdict validateWord(Game& game, Line word, int team) {
  Console& con = game.console;
  Verdict verdict = Verdict::accepted;
  con.setTextColour(kWhite);
  con.writeLine("");

  if (word.size() != kWordLength) {
    verdict = Verdict::rejected;
    for (int i = 0; i < 3; ++i) toneError(con);
    writeSorry(con, "    S  O  R  R  Y", false, "        ", word);
    con.writeLine("   IS NOT 5 LETTERS!");
    holdRejection(game);
  } else if (!allLettersOnBoard(game.state.board, word)) {
    verdict = Verdict::rejected;
    toneError(con);
    writeSorry(con, "    S  O  R  R  Y", true, "        ", word);
    con.writeText("LETTERS NOT ON BOARD!");
    con.writeLine("");
    con.writeLine("");
    holdRejection(game);
  } else if (hasRepeatedLetter(word)) {
    verdict = Verdict::rejected;
    toneError(con);
    // One blank fewer before "S" and two before the word than the others.
    writeSorry(con, "   S  O  R  R  Y", true, "      ", word);
    con.writeText("HAS DUPLICATE LETTERS");
    holdRejection(game);
  } else {
    Word lower = lowerCaseWord(word);
    bool found = lookUpWord(game, lower);
    con.setTextColour(kWhite);
    if (found) return verdict;

    con.soundOn(100);
    con.delayMs(1000);
    con.soundOff();
    con.writeText("        ");
    con.writeLine(word);
    con.writeLine("NOT IN MY DICTIONARY");
    con.writeLine("");
    con.writeText("SHOULD I ADD IT?(Y/N)>");
    char answer = readYesNo(con);
    con.clearWindow();
    if (answer == 'N')
      verdict = Verdict::rejected;
    else
      addWord(game, lower);
  }

  con.writeLine("");
  con.writeLine("");
  con.writeLine("  GAME CONTINUES...");
  con.delayMs(2000);
  if (verdict == Verdict::rejected) {
    Team& t = teamOf(game, team);
    t.score = add16(t.score, -5 * game.state.roundNumber);
    drawTeamPanel(game, t.name);
  }
  return verdict;
}

void claimWord(Game& game) {
  Console& con = game.console;
  GameState& st = game.state;

  clearMenuBar(con);
  showBanner(con, " Board reappears after word is entered ");
  centreBox(con);
  con.setBackground(kBlack);
  con.setTextColour(kCyan);
  con.clearWindow();

  int team = st.commandKey == 'L' ? 2 : 1;
  Team& t = st.teams[team];

  con.writeLine("");
  con.writeText("  ");
  con.writeText(t.name);
  con.writeLine("'S TEAM:");
  con.writeLine("=====================");
  for (int i = 0; i < 3; ++i) con.writeLine("");
  con.setTextColour(kWhite);
  con.writeLine("    ENTER WORD");
  con.writeText("      >");

  Line word = con.readLine(255);
  con.clearWindow();

  upperCaseText(word);
  if (validateWord(game, word, team) == Verdict::accepted) {
    toneCorrect(con);
    t.wordCount = add16(t.wordCount, 1);
    if (t.wordCount == 10) st.tenWordsFlag = Flag::yes;
    // The round ends at the tenth word, so the list never overflows; a count
    // outside 1-10 (a claim the round loop would never make) stores nothing.
    if (t.wordCount >= 1 && t.wordCount <= 10) t.foundWords[t.wordCount] = word.view();
    blankUsedLetters(st.board, word);
    scoreWord(game, team, word);
    drawTeamPanel(game, t.name);
  }

  showBanner(con, " ");
  centreBox(con);
}

}  // namespace pf
