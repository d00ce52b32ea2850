// SPDX-License-Identifier: MIT
// The dictionary file 'dictiona': the whole-file lookup and the addition of a word.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

// A dictionary of this many lines or more is full and takes no more words.
inline constexpr int kDictionaryLimit = 2000;

// True when some line of the file equals word exactly (case and length
// count). Reads the whole file every time, also after a match; a missing
// file ends the program with error 2. The screen is shown first, since the
// search can take a while: what the game shows meanwhile is on the terminal
// meanwhile.
bool dictionaryHolds(Game& game, std::string_view word);
// The claim's lookup: dictionaryHolds with "CHECKING DICTIONARY" at the
// cursor for the time of the search, the cursor's row deleted afterwards.
bool lookUpWord(Game& game, std::string_view word);
// Appends word to the file, writing every former line back cut to five
// characters, unless the file already holds 2000 lines: then it shows the
// dictionary-full message for 30 seconds and leaves the file as it was.
// The read and the rewrite hold the folder's lock, so an addition made by
// another game in the same folder meanwhile is kept. The screen is shown
// before the file is touched.
void addWord(Game& game, std::string_view word);

}  // namespace pf
