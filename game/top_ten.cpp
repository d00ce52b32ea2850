// SPDX-License-Identifier: MIT
#include "game/top_ten.h"

#include "console/colours.h"
#include "console/kit.h"
#include "files/file_names.h"
#include "files/rewrite_lock.h"
#include "files/text_file.h"
#include "game/console_lock_wait.h"
#include "game/data_files.h"

namespace pf {

namespace {

constexpr int kEntries = 10;

// One entry: a name line (its first eight characters) and a score line.
// Past the end of the file an entry reads as an empty name with 0.
TopTenEntry readEntry(TextFile& file) {
  TopTenEntry entry;
  entry.name = file.readLine(Name::capacity());
  entry.score = file.readNumber();
  file.readLine();  // the rest of the score line
  return entry;
}

void writeEntry(TextFile& file, const TopTenEntry& entry) {
  file.writeLine(entry.name);
  file.writeNumber(entry.score);
  file.writeLine();
}

// The name the table asked for as `asked` is looked up by. The round's
// command asks for it as "tp", the end of a game as "TP", which on the
// platform the game was written for are one file: a request in either case
// is looked up as "TP", so that with both spellings in the folder the
// command shows the table the game keeps.
std::string_view tableLookedUp(std::string_view asked) {
  return sameLetterCaseAside(asked, kTopTenFile) ? kTopTenFile : asked;
}

// The place of a score: the first entry whose score it reaches; the last
// place when it reaches none, so the table always takes the new entry.
int placeFor(const TopTenTable& table, int16_t score) {
  for (int i = 1; i <= kEntries; ++i)
    if (table.entries[i].score <= score) return i;
  return kEntries;
}

}  // namespace

void enterTopTen(Game& game) {
  GameState& s = game.state;
  const Team& team = s.teams[s.winningTeam];
  TopTenEntry entry{team.name, team.score};

  game.console.present();
  // Another game ending at the same moment with the same table waits here,
  // so it reads the table with this entry in it.
  ConsoleLockWait wait(game.console);
  RewriteLock lock(kTopTenFile, wait);
  TextFile file;
  file.assign(kTopTenFile);
  file.openRead(lock);
  for (int i = 1; i <= kEntries; ++i) s.topTen.entries[i] = readEntry(file);
  file.close();

  int place = placeFor(s.topTen, entry.score);
  file.openWrite(lock);
  for (int i = 1; i < place; ++i) writeEntry(file, s.topTen.entries[i]);
  writeEntry(file, entry);
  for (int i = place; i < kEntries; ++i) writeEntry(file, s.topTen.entries[i]);
  file.close();
}

void showTopTen(Game& game, std::string_view fileName) {
  Console& con = game.console;
  GameState& s = game.state;
  resetScreen(con);
  con.setTextColour(kWhite);
  framedBox(con, 30, 3, 40, 3, kMagenta);
  con.writeText(" TOP TEN ");
  framedBox(con, 24, 7, 46, 22, kMagenta);
  con.setWindow(25, 8, 45, 21);
  con.setBackground(kCyan);
  con.setTextColour(kMagenta);
  con.clearWindow();

  TextFile file;
  file.assign(fileName, tableLookedUp(fileName));
  file.openRead();
  con.writeLine(" NAME     SCORE");
  con.writeLine(" *****    *****");
  for (int i = 1; i <= kEntries; ++i) {
    TopTenEntry& entry = s.topTen.entries[i];
    entry = readEntry(file);
    con.writeText(" ");
    con.writeText(entry.name);
    con.gotoXY(12, con.whereY());
    con.writeNumber(entry.score);
    con.writeLine();
  }
  file.close();
  waitForEnter(con);
  con.clearWindow();
}

void enterAndShowTopTen(Game& game) {
  resetScreen(game.console);
  enterTopTen(game);
  showTopTen(game);
  if (game.pacing.topTenHoldMs > 0) game.console.delayMs(game.pacing.topTenHoldMs);
}

}  // namespace pf
