// SPDX-License-Identifier: MIT
#include "game/team_panels.h"

#include <algorithm>
#include <string>

#include "console/colours.h"
#include "console/keys.h"
#include "console/kit.h"
#include "game/board.h"

namespace pf {

namespace {

// Draws the two team panels and runs the screens that come before a round or interrupt it.
// Everything goes through one shared console, so window, colours and cursor stay as the last
// function left them. startRoundScreen ends in roundIntro, which repeats its text until Enter,
// resets the round and redraws both panels. continueRoundScreen redraws the same screen around the
// round in progress and only waits.
constexpr char kAngle = static_cast<char>(175);

// The round's digit in the intro's texts; tie-breaker rounds keep 3.
std::string roundDigit(const GameState& s) { return std::to_string(s.roundNumber); }

void writeStream(Game& game, std::string_view text) {
  Console& con = game.console;
  con.setTextColour(kMagenta);
  // Overrides the magenta just set, so the tie-breaker stream is red.
  if (game.state.tieBreakerMode == Flag::yes) con.setTextColour(kRed);
  con.writeText(text);
  con.setTextColour(kCyan);
}

}  // namespace

void drawPanelFrames(Game& game) {
  framedBox(game.console, 1, 4, 13, 21, kCyan);
  framedBox(game.console, 66, 4, 78, 21, kCyan);
}

void drawTeamPanel(Game& game, Name name) {
  Console& con = game.console;
  GameState& s = game.state;
  int team = 0;
  // The team is found by name alone, which works because enterTeamNames repeats until the two
  // names differ.
  if (name == s.teams[1].name) {
    team = 1;
    // One cell inside the frame from drawPanelFrames, so clearing the window spares the border.
    con.setWindow(2, 5, 12, 20);
  } else if (name == s.teams[2].name) {
    team = 2;
    con.setWindow(67, 5, 77, 20);
  } else {
    return;
  }
  const Team& t = s.teams[team];
  con.setBackground(kMagenta);
  con.setTextColour(kWhite);
  con.clearWindow();
  con.writeText(" ");
  con.writeLine(t.name.view());
  con.writeLine(" ---------");
  // Only the words of this round count; entries above wordCount are stale.
  int words = std::clamp<int>(t.wordCount, 0, 10);
  for (int i = 1; i <= words; ++i) {
    con.writeNumber(i);
    con.writeChar(kAngle);
    con.writeText(" ");
    con.writeLine(t.foundWords[i].view());
  }
  // Name and rule take rows 1 and 2 and ten words rows 3 to 12, so a fixed row 13 keeps the score
  // in place however short the list is.
  con.gotoXY(1, 13);
  con.writeLine("");
  con.writeLine(" ---------");
  con.writeText(" SCORE:");
  con.writeNumber(t.score);
  con.writeLine("");
}

void roundIntro(Game& game) {
  Console& con = game.console;
  GameState& s = game.state;
  const std::string digit = roundDigit(s);
  showBanner(con, "     press ENTER to begin ROUND " + digit);
  con.setWindow(30, 8, 50, 17);
  con.setBackground(kCyan);
  con.setTextColour(kCyan);
  // The window is 21 columns wide. A round's text is 19 + 24 = 43 characters, two rows and one
  // column, so each pass starts one column further right.
  const std::string stream = s.tieBreakerMode == Flag::yes
                                 ? std::string("*   TIE BREAKER   *")
                                 : "******ROUND " + digit + "******" + std::string(24, ' ');
  for (int i = 0; i < 50; ++i) writeStream(game, stream);
  // The pass that reads Enter still writes and pauses before the intro ends.
  int key = 0;
  do {
    if (con.keyPressed()) key = con.readKey();
    writeStream(game, stream);
    con.delayMs(game.pacing.roundIntroPauseMs);
  } while (key != key::kEnter);

  // Must precede the redraw: with the word counts at 0 both panels come up with empty lists.
  startDealing(s);
  drawTeamPanel(game, s.teams[1].name);
  drawTeamPanel(game, s.teams[2].name);
  showBanner(con, "  ");
}

void startRoundScreen(Game& game) {
  drawTeamPanel(game, game.state.teams[1].name);
  drawTeamPanel(game, game.state.teams[2].name);
  centreFrame(game.console);
  roundIntro(game);
}

// Does not call startDealing, so the words found so far stay listed.
void continueRoundScreen(Game& game) {
  Console& con = game.console;
  drawPanelFrames(game);
  drawTeamPanel(game, game.state.teams[1].name);
  drawTeamPanel(game, game.state.teams[2].name);
  showRemainingLetters(game);
  centreFrame(game.console);
  showBanner(con, "     press ENTER to continue ROUND ");
  con.setWindow(30, 8, 50, 17);
  con.setBackground(kCyan);
  con.setTextColour(kMagenta);
  for (int i = 0; i < 4; ++i) con.writeLine("");
  con.writeLine("  press ENTER for");
  con.writeLine(" board to reappear");
  con.setTextColour(kCyan);
  waitForEnter(con);
}

}  // namespace pf
