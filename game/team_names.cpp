// SPDX-License-Identifier: MIT
#include "game/team_names.h"

#include <string>

#include "console/colours.h"
#include "console/kit.h"
#include "game/yes_no.h"

namespace pf {

namespace {

constexpr uint8_t kUpperHalfBlock = 223;
constexpr size_t kRuleLength = 21;  // the centre window's width
constexpr int kBuzzHz = 100;
constexpr int kBuzzMs = 3000;

void askName(Game& game, int team, bool notice) {
  Console& con = game.console;
  con.setTextColour(kMagenta);
  for (int i = 0; i < 3; ++i) con.writeLine();
  if (notice) {
    // Wraps in the 21-column window so that its second row reads
    // " DIFFERENT names!".
    con.writeLine("The teams must have   DIFFERENT names!");
    con.writeLine();
  }
  con.writeText("PLEASE ENTER NAME FOR TEAM ");
  con.writeNumber(team);
  con.writeText(">");
  con.setTextColour(kWhite);
  game.state.teams[team].name = con.readLine(static_cast<int>(Name::capacity()));
  con.deleteLine();
}

// Both names between two rules of upper half blocks, in white. Each rule
// fills the window's width, so an empty row follows it; the closing line
// ends scroll the summary up to the window's top row.
void showSummary(Game& game) {
  Console& con = game.console;
  const std::string rule(kRuleLength, static_cast<char>(kUpperHalfBlock));
  con.clearWindow();
  con.writeLine();
  con.writeLine();
  con.writeLine(rule);
  for (int team = 1; team <= 2; ++team) {
    con.writeText("TEAM ");
    con.writeNumber(team);
    con.writeText(":");
    con.writeLine(game.state.teams[team].name.view());
  }
  con.writeLine();
  con.writeLine(rule);
  con.writeLine();
  con.writeLine();
}

}  // namespace

void enterTeamNames(Game& game) {
  Console& con = game.console;
  bool notice = false;
  char answer = 'N';
  while (answer != 'Y') {
    centreFrame(con);
    con.writeLine();
    askName(game, 1, notice);
    askName(game, 2, notice);
    showSummary(game);
    con.setTextColour(kMagenta);
    // The names are compared as kept, cut to their capacity, case counting.
    if (game.state.teams[1].name == game.state.teams[2].name) {
      con.soundOn(kBuzzHz);
      con.delayMs(kBuzzMs);
      con.soundOff();
      notice = true;
      continue;
    }
    notice = false;
    con.writeText("ARE YOU SURE? (Y/N)>");
    answer = readYesNo(con);
  }
}

}  // namespace pf
