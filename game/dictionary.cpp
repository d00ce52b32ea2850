// SPDX-License-Identifier: MIT
#include "game/dictionary.h"

#include <vector>

#include "console/colours.h"
#include "console/tones.h"
#include "files/rewrite_lock.h"
#include "files/text_file.h"
#include "game/console_lock_wait.h"
#include "game/data_files.h"

namespace pf {

namespace {

void showDictionaryFull(Game& game) {
  Console& con = game.console;
  con.clearWindow();
  for (int i = 0; i < 3; ++i) toneError(con);
  con.writeLine("Dictionary is FULL.");
  con.writeLine("");
  con.writeLine("PENTAFLASHv.1.0 can'texceed 2000 words!");
  con.writeLine("");
  con.writeLine("");
  con.writeLine("Points will still be awarded.");
  con.delayMs(30000);
}

}  // namespace

bool dictionaryHolds(Game& game, std::string_view word) {
  game.console.present();
  TextFile file;
  file.assign(kDictionaryFile);
  file.openRead();
  // Every line is read, also after a match: an empty file still gives one
  // (empty) line.
  bool found = false;
  do {
    if (file.readLine(Line::capacity()) == word) found = true;
  } while (!file.eof());
  file.close();
  return found;
}

bool lookUpWord(Game& game, std::string_view word) {
  Console& con = game.console;
  con.setTextColour(kBlinkingMagenta);
  con.writeText("CHECKING DICTIONARY");
  con.setTextColour(kBlack);
  bool found = dictionaryHolds(game, word);
  con.deleteLine();
  return found;
}

void addWord(Game& game, std::string_view word) {
  Console& con = game.console;
  con.present();
  bool full = false;
  {
    // Held from the read to the rename of the rewrite, and no longer: the
    // full message below must not keep another game waiting.
    ConsoleLockWait wait(con);
    RewriteLock lock(kDictionaryFile, wait);
    TextFile file;
    file.assign(kDictionaryFile);
    file.openRead(lock);
    std::vector<Word> lines;
    lines.reserve(kDictionaryLimit + 1);
    do {
      lines.emplace_back(
          file.readLine(Line::capacity()));  // a Word keeps the first five characters
      full = static_cast<int>(lines.size()) == kDictionaryLimit;
    } while (!file.eof() && !full);
    file.close();

    if (!full) {
      lines.emplace_back(word);
      file.openWrite(lock);
      for (const Word& line : lines) file.writeLine(line);
      file.close();
    }
  }
  if (full) {
    showDictionaryFull(game);
    return;
  }

  con.gotoXY(16, 15);
  con.writeText(std::string(56, ' '));
}

}  // namespace pf
