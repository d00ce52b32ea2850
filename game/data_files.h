// SPDX-License-Identifier: MIT
// The game's data files, by the names the game opens them under. Each file
// operation opens, uses and closes its own file: no file stays open between
// operations.
#pragma once

#include <string_view>

namespace pf {

// The dictionary: one lower-case word a line; read by every claim and by the
// bonus round, appended to by the game.
inline constexpr std::string_view kDictionaryFile = "dictiona";
// The bonus round's word list: one lower-case five-letter word a line.
inline constexpr std::string_view kWordListFile = "WORDS";
// The top-ten table: ten entries of a name line and a score line.
inline constexpr std::string_view kTopTenFile = "TP";
// The round's top-ten command names the same file in lower case; it opens
// the one table whichever spellings the folder holds (showTopTen).
inline constexpr std::string_view kTopTenCommandFile = "tp";

}  // namespace pf
