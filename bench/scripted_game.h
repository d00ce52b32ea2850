// SPDX-License-Identifier: MIT
// A whole game played by a script in a pseudo-terminal, every write the
// program sends kept and named after the screen it belongs to: the title
// and its instructions, the team names, three rounds with deals, claims
// that are rejected every way there is, a word found in the dictionary and
// one added to it, the round's commands, a change of the window's size,
// the end of each round, the bonus round, the top ten, play again, a
// second game quit in its first round, and the goodbye.
#pragma once

#include <string>

#include "scripted_run.h"

namespace pf::bench {

enum class Pace { standard, quick };
std::string paceName(Pace pace);

// Plays the whole script; throws Failure (with the screen) when the game
// does not show what the script waits for.
Recording playScriptedGame(Pace pace, const std::string& term);

}  // namespace pf::bench
