// SPDX-License-Identifier: MIT
#include "support/auto_player.h"

#include <stdexcept>

namespace pf::test {

namespace {
// Plays a simulated game by reading its screen: when the simulation goes idle, answer() looks for
// a known prompt, takes the keys from the plan, logs them and schedules them. everythingPlan()
// builds a plan whose callbacks share progress flags through one pointer. The limit here ends a
// game that keeps asking without getting anywhere.
constexpr size_t kMostAnswers = 100000;
}  // namespace

// Blanks and repeats are skipped: a view of "NOON TRAIN" gives "NOTRA", while "NOON" has only two
// different letters and gives "".
std::string fiveDifferentBoardLetters(const Game& game) {
  std::string word;
  for (char c : game.state.board.view())
    if (c != ' ' && word.find(c) == std::string::npos && word.size() < 5) word.push_back(c);
  return word.size() == 5 ? word : "";
}

PlayerPlan everythingPlan(const std::shared_ptr<EverythingSeen>& seen) {
  PlayerPlan plan;
  plan.wantInstructions = true;
  plan.addToDictionary = 'Y';
  plan.answerAfterMs = 4000;
  plan.claimedWord = [seen](Game& game) {
    return seen->rejected ? fiveDifferentBoardLetters(game) : std::string("zzzzz");
  };
  // Takes one step a call: "l" first, "a" once the board holds five different letters, then ">"
  // from there on. Until those letters are there it returns "", so dealing goes on.
  plan.duringRound = [seen](Game& game) {
    if (!seen->rejected) {
      seen->rejected = true;
      return std::string("l");
    }
    if (!seen->claimed) {
      if (fiveDifferentBoardLetters(game).empty()) return std::string();
      seen->claimed = true;
      return std::string("a");
    }
    return std::string(">");
  };
  return plan;
}

AutoPlayer::AutoPlayer(SimGame& sg, PlayerPlan plan) : sg_(sg), plan_(std::move(plan)) {
  // The handler keeps this object's address, so the player must stay alive as long as the
  // simulation can go idle.
  sg_.sim.onIdle = [this](SimulatedPlatform& sim) { answer(sim); };
}

std::string AutoPlayer::logText() const {
  std::string text;
  for (const auto& entry : log_) text += entry + "\n";
  return text;
}

// Looks at one row at a time, so a phrase that wraps onto the next row is not found.
bool AutoPlayer::showing(std::string_view text) const {
  const Screen& s = sg_.screen();
  for (int y = 1; y <= Screen::kHeight; ++y)
    if (s.rowText(y).find(text) != std::string::npos) return true;
  return false;
}

void AutoPlayer::answer(SimulatedPlatform& sim) {
  if (log_.size() > kMostAnswers)
    throw std::runtime_error("the scripted player answered too often:\n" + sg_.picture());
  auto say = [&](const char* what, const std::string& keys) {
    log_.push_back(std::string(what) + ":" + keys);
    sim.typeAt(sim.now() + plan_.answerAfterMs, keys);
  };
  Game& game = sg_.game;
  if (showing("HAVE A NICE DAY!")) return say("goodbye", " ");
  if (showing("WOULD YOU LIKE TO PLAY AGAIN?"))
    return say("again", std::string(1, plan_.playAgain));
  if (showing("WOULD YOU LIKE INSTRUCTIONS"))
    return say("title", plan_.wantInstructions ? "y" : "n");
  if (showing("press ENTER to continue...")) return say("page", "\r");
  if (showing("ARE YOU SURE? (Y/N)>")) return say("sure", "Y");
  // The name prompt wraps after "PLEASE ENTER NAME FOR" in the centre box.
  // Team 1's answered prompt stays on screen while team 2 is asked.
  if (showing("TEAM 2>")) return say("name2", plan_.team2 + "\r");
  if (showing("TEAM 1>")) return say("name1", plan_.team1 + "\r");
  if (showing("SHOULD I ADD IT?(Y/N)")) return say("add", std::string(1, plan_.addToDictionary));
  if (showing("ENTER WORD")) return say("word", plan_.claimedWord(game) + "\r");
  if (showing("UNSCRAMBLE>")) return say("unscramble", plan_.bonusAnswer(game) + "\r");
  if (showing("BEGIN YOUR BONUS ROUND")) return say("bonus", "\r");
  if (showing(" TOP TEN ")) return say("topten", "\r");
  if (showing("press ENTER to begin ROUND") || showing("press ENTER to continue ROUND") ||
      showing("PRESS ENTER TO CONTINUTE"))
    return say("enter", "\r");
  if (plan_.duringRound && showing("PUSH YOUR BUTTON")) {
    std::string keys = plan_.duringRound(game);
    // Empty keys are neither logged nor typed, so polls that let dealing go on do not count
    // towards kMostAnswers.
    if (!keys.empty()) return say("round", keys);
  }
}

}  // namespace pf::test
