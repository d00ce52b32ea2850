// SPDX-License-Identifier: MIT
#include "game/round_loop.h"

#include "console/colours.h"
#include "console/kit.h"
#include "game/board.h"
#include "game/end_of_round.h"
#include "game/instructions.h"
#include "game/team_panels.h"
#include "game/top_ten.h"
#include "game/word_claims.h"

namespace pf {

namespace {

constexpr const char* kButtonBanner =
    " PUSH YOUR BUTTON IF YOU FIND A PENTO:   <'A' or '1'                'L' or '0'>";
constexpr const char* kPauseBanner =
    "        PRESS ENTER TO CONTINUTE                       * paused *";

// Where a command leaves the round: back to the cleared board view, back to
// the banner without clearing, or out of the round.
enum class Next { boardView, banner, roundOver };

bool teamHasTenWords(const GameState& s) {
  return s.teams[1].wordCount == 10 || s.teams[2].wordCount == 10;
}

// Deals while no key is waiting, letters remain and no team has ten words;
// always at least once.
void dealLetters(Game& game) {
  Console& con = game.console;
  GameState& s = game.state;
  do {
    s.dealCounter = add16(s.dealCounter, 5);
    showRemainingLetters(game);
    dealOneLetter(game);
    if (!game.pacing.pauseInsideDeal) con.delayMs(1500 - s.dealCounter);
    drawMenuBar(game);
  } while (!con.keyPressed() && !s.letterPool.empty() && !teamHasTenWords(s));
}

// The waiting key, or "9" when none is, folded.
char readCommand(Game& game) {
  Console& con = game.console;
  return foldCommandKey(con.keyPressed() ? con.readKey() : '9');
}

void redrawPanels(Game& game) {
  drawTeamPanel(game, game.state.teams[1].name);
  drawTeamPanel(game, game.state.teams[2].name);
}

Next actOnCommand(Game& game) {
  Console& con = game.console;
  GameState& s = game.state;
  switch (s.commandKey) {
    case 'A':
    case 'L':
      claimWord(game);
      if (s.tenWordsFlag == Flag::yes) {
        endOfRound(game);
        return Next::roundOver;
      }
      return Next::boardView;
    case '9':
      noMoreLetters(game);
      endOfRound(game);
      return Next::roundOver;
    case '?':
      instructionsCommand(game);
      redrawPanels(game);
      continueRoundScreen(game);
      return Next::boardView;
    case '>':
      showBanner(con, " ");
      endOfRound(game);
      return Next::roundOver;
    case '*':
      s.quitFlag = Flag::yes;
      s.tieFlag = Flag::no;
      s.playAgain = Flag::no;
      return Next::roundOver;
    case '$':
      showTopTen(game, kTopTenCommandFile);
      resetScreen(con);
      redrawPanels(game);
      continueRoundScreen(game);
      return Next::boardView;
    case '#':
      clearMenuBar(con);
      showBanner(con, kPauseBanner);
      waitForEnter(con);
      return Next::boardView;
    default:
      // Any other key, the 0 of a key without a character included.
      return Next::banner;
  }
}

}  // namespace

char foldCommandKey(int key) {
  switch (key) {
    case 'l':
    case '0':
      return 'L';
    case 'a':
    case '1':
      return 'A';
    default:
      return static_cast<char>(key);
  }
}

void playRound(Game& game) {
  Console& con = game.console;
  resetRound(game);
  showRemainingLetters(game);
  drawPanelFrames(game);
  startRoundScreen(game);
  con.randomize();

  Next next = Next::boardView;
  while (next != Next::roundOver) {
    if (next == Next::boardView) centreBox(con);
    showBanner(con, kButtonBanner);
    dealLetters(game);
    game.state.commandKey = readCommand(game);
    next = actOnCommand(game);
  }
}

void drawMenuBar(Game& game) {
  Console& con = game.console;
  con.setWindow(1, 25, 79, 25);
  con.setBackground(kLightGrey);
  con.setTextColour(kDarkGrey);
  con.clearWindow();
  static constexpr const char* kPieces[][2] = {{" #", " Pause     "},
                                               {" ?", " Instructions       "},
                                               {"$", " Top Ten List        "},
                                               {">", " End Round     "},
                                               {"*", "QUIT"}};
  for (const auto& piece : kPieces) {
    con.setTextColour(kRed);
    con.writeText(piece[0]);
    con.setTextColour(kBlack);
    con.writeText(piece[1]);
  }
}

void noMoreLetters(Game& game) {
  // The menu bar is cleared as the end-of-round screens begin, so the notice
  // goes into the banner strip, which stays up while they run.
  showBanner(game.console, "            NO MORE LETTERS");
}

}  // namespace pf
