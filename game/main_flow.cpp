// SPDX-License-Identifier: MIT
#include "game/main_flow.h"

#include "console/colours.h"
#include "console/kit.h"
#include "game/bonus_round.h"
#include "game/farewell.h"
#include "game/round_loop.h"
#include "game/team_names.h"
#include "game/title_screen.h"
#include "game/top_ten.h"

namespace pf {

void initGame(Game& game) {
  Console& con = game.console;
  con.setBackground(kBlue);
  con.setTextColour(kWhite);
  con.clearWindow();
  startRun(game.state);
}

void gameMain(Game& game) {
  GameState& s = game.state;
  initGame(game);
  while (s.playAgain == Flag::yes) {
    titleScreen(game);
    enterTeamNames(game);
    s.roundNumber = 1;
    // After the quit command the remaining rounds are counted through
    // without being played.
    for (;;) {
      if (s.quitFlag == Flag::no) playRound(game);
      if (s.roundNumber == 3) break;
      s.roundNumber = add16(s.roundNumber, 1);
    }
    s.tieBreakerMode = Flag::yes;
    if (s.quitFlag == Flag::no) {
      // Only ever sets yes: a tie left by round 3's end stands.
      if (s.teams[1].score == s.teams[2].score) s.tieFlag = Flag::yes;
      while (s.tieFlag == Flag::yes) playRound(game);
      if (s.quitFlag == Flag::no) {
        bonusRound(game);
        enterAndShowTopTen(game);
        askPlayAgain(game);
      }
    }
  }
  goodbyeScreen(game);
  Console& con = game.console;
  con.setBackground(kBlack);
  con.setTextColour(kWhite);
  con.setWindow(1, 1, 80, 25);
  con.clearWindow();
  con.endProgram(0);
}

}  // namespace pf
