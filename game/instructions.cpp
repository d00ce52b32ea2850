// SPDX-License-Identifier: MIT
#include "game/instructions.h"

#include <initializer_list>

#include "console/colours.h"
#include "console/kit.h"

namespace pf {

namespace {

// One piece of a line: its text in its colour. A heading is written on a
// cyan background that covers only its own characters.
struct Piece {
  // A view without ownership; the pages pass string literals, which live as long as the program.
  std::string_view text;
  // The defaults let Piece{text, colour} leave out the last field, which makes it an ordinary
  // piece on blue.
  int colour = kYellow;
  bool heading = false;
};
using Row = std::initializer_list<Piece>;

// Pieces are initialised by position, so the order of the fields in Piece matters here and in the
// pages' own Piece{...} entries.
constexpr Piece heading(std::string_view text) { return Piece{text, kWhite, true}; }
constexpr Piece yellow(std::string_view text) { return Piece{text, kYellow}; }
constexpr Piece white(std::string_view text) { return Piece{text, kWhite}; }

// Writes each row as one line, every piece in its colour, on blue.
void writeRows(Console& con, std::initializer_list<Row> rows) {
  // The lists only refer to temporary arrays that last until the call ends, so rows must not be
  // kept for later use.
  for (const Row& row : rows) {
    for (const Piece& piece : row) {
      con.setTextColour(piece.colour);
      con.setBackground(piece.heading ? kCyan : kBlue);
      con.writeText(piece.text);
      // Ends a heading's cyan at its last character, so the line end is written with blue current,
      // and blue is still current after the last row.
      con.setBackground(kBlue);
    }
    // An empty row {} has no pieces and comes straight here, which makes it a blank line.
    con.writeLine();
  }
}

// The 22 rows take 23 lines on an 80-column screen, because the 80-character one uses two. That
// leaves two of the 25 lines, so an added row or a longer text can push the page into scrolling.
void writeFirstPage(Console& con) {
  writeRows(con,
            {
                {},
                {heading(" OBJECT OF THE GAME:")},
                {yellow(" To find the most "), white("PENTO"), yellow("'s")},
                {},
                {yellow(" A "), Piece{"PENTO", kBlinkingWhite},
                 yellow(" is a five letter word with all letters distinct.")},
                {},
                {heading(" EXAMPLES OF PENTOS:")},
                {white("       PENTO"), yellow("'s:")},
                {yellow("         hands    wires     quite    first   joint")},
                {Piece{"       NOT ", kBlinkingYellow}, white("PENTO"), yellow("s:")},
                {yellow("         hand  - Only has 4 letters (need 5)")},
                {yellow("         stops - Has duplicate letters (the letter 's' appears twice)")},
                {yellow("         zxcvb - This is not an English word")},
                {},
                {heading(" HOW TO PLAY: ")},
                {yellow(" The players must divide up into one or two teams.")},
                {yellow(" Letters will appear on the board one at a time.")},
                // Exactly 80 characters: the cursor wraps before the line end, which
                // leaves the next row empty.
                {yellow(" When you see a "), white("PENTO"),
                 yellow(", push your team's button, enter your word, and press ENTER")},
                {},
                {heading(" WHICH BUTTON TO PRESS:")},
                {yellow("       Team 1 can press either A or 1.")},
                {yellow("       Team 2 can press either L or 0.")},
            });
}

// The three empty rows at the end bring this page to 22 rows too, one of them wrapping, so it
// takes the same 23 lines as the first. The figures are plain text: the three wrong guesses repeat
// kStrikesToEnd in the bonus round and the three rounds repeat the loop in gameMain, so a change
// there needs one here.
void writeSecondPage(Console& con) {
  writeRows(
      con,
      {
          {},
          {heading(" SCORING:")},
          {yellow(" You will recieve points for the letters in your "), white("PENTO.")},
          {yellow(" The points range from 1 - 10 (ie. a=1,d=2,v=5,z=10).")},
          {yellow(" The points multiply with each new round (eg.in round 3: z=3x10=30 points!).")},
          {yellow(" Points are lost when a player tries to enter an invalid "), white("PENTO"),
           yellow(".")},
          {yellow(" Bonus points are awarded when a team reaches 10 words before the time is up.")},
          {},
          {yellow(" There are 3 rounds.")},
          {yellow(" A round ends when either: all 100 letters are turned     OR")},
          {yellow("                           a team finds 10 words before the letters expire.")},
          {yellow(" The subsequent rounds will turn letters quicker and will thus reward")},
          {yellow(" higher points for a correct "), white("PENTO.")},
          {},
          {heading(" BONUS ROUND:")},
          // Wraps after 80 characters, so the next row starts " (SCRAMBLITZ).".
          {yellow(" Once a winner is determined, the winning team will proceed to the bonus round"
                  "   (SCRAMBLITZ).")},
          {yellow(" The winner must unscramble as many "), white("PENTO"),
           yellow("'s as possible.")},
          {yellow(
              " The bonus round will stop after three wrong guesses or after the time expires.")},
          {yellow(" Note: You will never be cut off in the MIDDLE of solving one.")},
          {},
          {},
          {},
      });
}

}  // namespace

// Blocks on Enter once for each page and returns with the second page still on the screen;
// clearing it is left to the caller.
void showInstructions(Game& game) {
  Console& con = game.console;
  con.setBackground(kBlue);
  con.setTextColour(kYellow);
  resetScreen(con);
  writeFirstPage(con);
  con.setTextColour(kYellow);
  showContinueHint(con);
  waitForEnter(con);

  con.clearWindow();
  writeSecondPage(con);
  // The page's last text is yellow, so the hint's white has to be set here; the first page's hint
  // is yellow.
  con.setTextColour(kWhite);
  con.setBackground(kBlue);
  showContinueHint(con);
  waitForEnter(con);
  // Leaves blue current for the caller, whatever the hint and the wait did with the background;
  // instructionsCommand relies on it for its clear.
  con.setBackground(kBlue);
}

// Adds the clear that showInstructions leaves out, so the second page is gone, and the window
// blue, when the command returns.
void instructionsCommand(Game& game) {
  showInstructions(game);
  game.console.clearWindow();
}

}  // namespace pf
