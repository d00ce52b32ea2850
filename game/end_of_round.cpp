// SPDX-License-Identifier: MIT
#include "game/end_of_round.h"

#include "console/colours.h"
#include "console/kit.h"
#include "console/tones.h"

namespace pf {

namespace {

// A pause of the pacing's length; none at all when the pacing has none.
void hold(Console& con, int ms) {
  if (ms > 0) con.delayMs(ms);
}

// Awards the ten-word bonus to the team that found ten words and shows it
// with its fanfare.
void tenWordBonus(Game& game) {
  Console& con = game.console;
  GameState& s = game.state;
  con.setTextColour(kBlinkingMagenta);
  for (int i = 0; i < 4; ++i) con.writeLine();
  int team = s.teams[1].wordCount == 10 ? 1 : 2;
  int bonus = 10 * s.roundNumber;
  s.teams[team].score = add16(s.teams[team].score, bonus);
  con.writeText(" BONUS FOR ");
  con.writeText(s.teams[team].name);
  con.writeLine(":");
  con.writeLine();
  con.writeText("       ");
  con.writeNumber(bonus);
  con.writeLine(" POINTS");

  toneRise(con);
  toneFall(con);
  toneFall(con);
  if (game.pacing.longFanfare) {
    toneRise(con);
    toneFall(con);
    toneFall(con);
  }
  con.soundOff();
  hold(con, game.pacing.tenWordBonusHoldMs);
}

// "POINT VALUE / DOUBLED (or TRIPLED) / FOR ROUND n..." for the next round.
void pointValueNotice(Game& game, const char* factor, int nextRound) {
  Console& con = game.console;
  con.setTextColour(kMagenta);
  con.writeLine("     POINT VALUE ");
  con.setTextColour(kBlue);
  con.writeText("       ");
  con.writeLine(factor);
  con.setTextColour(kMagenta);
  con.writeText("     FOR ROUND ");
  con.writeNumber(nextRound);
  con.writeLine("...");
  hold(con, game.pacing.pointValueHoldMs);
}

}  // namespace

void endOfRound(Game& game) {
  Console& con = game.console;
  GameState& s = game.state;

  clearMenuBar(con);
  // The tie is judged on the scores as they stand before the ten-word bonus.
  s.tieFlag = flagOf(s.teams[1].score == s.teams[2].score);
  centreBox(con);
  if (s.tenWordsFlag == Flag::yes) tenWordBonus(game);
  con.delayMs(1000);

  con.clearWindow();
  con.setTextColour(kBrown);
  for (int i = 0; i < 3; ++i) con.writeLine();
  con.writeText("   END OF ROUND ");
  con.writeNumber(s.roundNumber);
  con.writeLine();
  con.writeLine();
  if (s.roundNumber == 1) pointValueNotice(game, "DOUBLED", 2);
  if (s.roundNumber == 2) pointValueNotice(game, "TRIPLED", 3);
  con.delayMs(game.pacing.afterNoticesMs);

  if (s.roundNumber == 3 && s.tieFlag == Flag::no) {
    for (int i = 0; i < game.pacing.bonusAnnounceRises; ++i) toneRise(con);
    con.setTextColour(kRed);
    con.writeLine("    GET READY FOR ");
    con.writeLine("  THE BONUS ROUND !");
    con.delayMs(10000);
  }
}

}  // namespace pf
