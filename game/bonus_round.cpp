#include "game/bonus_round.h"


namespace pf {

void chooseWinner(Game& game) {
  game.state.winningTeam = game.state.teams[1].score > game.state.teams[2].score ? 1 : 2;
}
void bonusRound(Game& game) { chooseWinner(game); }  // PLACEHOLDER
void bonusIntro(Game&) {}  // PLACEHOLDER
void drawBonusScore(Game&) {}  // PLACEHOLDER
void drawScrambledLetters(Game&, std::string_view) {}  // PLACEHOLDER
void drawBonusCorrect(Game&) {}  // PLACEHOLDER
void drawBonusStrikes(Game&) {}  // PLACEHOLDER
std::string readBonusAnswer(Game&) { return "n"; }  // PLACEHOLDER

}  // namespace pf
