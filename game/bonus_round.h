// SPDX-License-Identifier: MIT
// The bonus round: the winning team unscrambles words from 'WORDS' for about a minute.
#pragma once

#include <string>
#include <string_view>

#include "game/game.h"

namespace pf {

void chooseWinner(Game& game);
void bonusRound(Game& game);
void bonusIntro(Game& game);
void drawBonusScore(Game& game);
void drawScrambledLetters(Game& game, std::string_view scrambled);
void drawBonusCorrect(Game& game);
void drawBonusStrikes(Game& game);
// Shows the prompt and reads the answer: five characters, or "n".
std::string readBonusAnswer(Game& game);

}  // namespace pf
