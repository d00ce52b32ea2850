#include "game/dictionary.h"

#include <vector>

#include "console/tones.h"
#include "files/rewrite_lock.h"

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

bool lookUpWord(Game& game, std::string_view word) {
  Console& con = game.console;
  con.setTextColour(133);
  con.writeText("CHECKING DICTIONARY");
  con.setTextColour(0);

  bool found = false;
  TextFile& file = game.state.dictionaryFile;
  file.assign(kDictionaryName);
  file.openRead();
  // Every line is read, also after a match: an empty file still gives one
  // (empty) line.
  do {
    if (file.readLine(255) == word) found = true;
  } while (!file.eof());
  file.close();

  con.deleteLine();
  return found;
}

void addWord(Game& game, std::string_view word) {
  Console& con = game.console;
  TextFile& file = game.state.dictionaryFile;
  // Normally bound by the lookup just before; bound here when it was not.
  if (file.name().empty()) file.assign(kDictionaryName);

  bool full = false;
  {
    // Held from the read to the rename of the rewrite, and no longer: the
    // full message below must not keep another game waiting.
    RewriteLock lock(file.name());
    file.openRead();
    std::vector<Word> lines;
    lines.reserve(kDictionaryLimit + 1);
    do {
      lines.emplace_back(file.readLine(255));  // a Word keeps the first five characters
      full = static_cast<int>(lines.size()) == kDictionaryLimit;
    } while (!file.eof() && !full);
    file.close();

    if (!full) {
      lines.emplace_back(word);
      file.openWrite();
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
