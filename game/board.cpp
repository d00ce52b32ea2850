// SPDX-License-Identifier: MIT
#include "game/board.h"

#include "console/colours.h"
#include "console/kit.h"

namespace pf {

namespace {

// One board cell: a letter stands white on brown; a blank only sets the
// text colour, so it shows in whatever background the gap before it left
// (cyan), a hole in the board.
void writeCell(Console& con, char cell) {
  if (cell != ' ') con.setBackground(kBrown);
  con.setTextColour(kWhite);
  con.writeChar(cell);
}

// The blank after a cell, cyan on cyan.
void writeGap(Console& con) {
  con.setTextColour(kCyan);
  con.setBackground(kCyan);
  con.writeChar(' ');
}

// Takes one letter from a random position of the pool and puts it into the
// board's first blank cell, or after its last cell when there is none.
void moveRandomLetter(Game& game) {
  GameState& s = game.state;
  if (s.letterPool.empty()) return;
  int index = game.console.randomBelow(static_cast<int>(s.letterPool.size())) + 1;
  char letter = s.letterPool[index - 1];
  size_t blank = s.board.find(' ');
  if (blank == std::string_view::npos)
    s.board.push_back(letter);
  else
    s.board[blank] = letter;
  s.letterPool.erase(index - 1);
}

}  // namespace

int standardDealPauseMs(int roundNumber) { return 7000 - 1000 * roundNumber; }

void resetRound(Game& game) {
  Console& con = game.console;
  con.setBackground(kBlue);
  con.clearWindow();
  startRound(game.state);
}

void showRemainingLetters(Game& game) {
  Console& con = game.console;
  con.setBackground(kShadow);
  con.setWindow(32, 23, 50, 24);
  con.clearWindow();
  con.setTextColour(kWhite);
  con.setBackground(kCyan);
  con.setWindow(31, 22, 49, 23);
  con.clearWindow();
  con.writeLine("Remaining letters:");
  con.writeText("        ");
  con.setBackground(kMagenta);
  con.writeNumber(static_cast<long>(game.state.letterPool.size()));
  centreBox(con);
}

void dealOneLetter(Game& game) {
  moveRandomLetter(game);

  Console& con = game.console;
  const Board& board = game.state.board;
  con.setBackground(kCyan);
  con.setTextColour(kWhite);
  con.setWindow(30, 8, 50, 17);
  const size_t n = board.size();
  if (game.pacing.pauseInsideDeal) {
    if (n == 1) {
      // A round's first letter appears at once, white on the box's cyan.
      con.writeChar(board[0]);
    } else if (n >= 2) {
      for (size_t i = 0; i + 1 < n; ++i) {
        writeCell(con, board[i]);
        writeGap(con);
      }
      // The board's last cell appears only after the pause between deals.
      con.delayMs(standardDealPauseMs(game.state.roundNumber));
      writeCell(con, board[n - 1]);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      writeCell(con, board[i]);
      writeGap(con);
    }
  }
  con.setBackground(kBlack);
  con.setTextColour(kWhite);
}

}  // namespace pf
