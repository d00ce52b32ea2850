// SPDX-License-Identifier: MIT
#include "scripted_game.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "game_harness.h"
#include "scripted_run.h"

namespace pf::bench {

std::string paceName(Pace pace) { return pace == Pace::standard ? "standard" : "quick"; }

namespace {

using e2e::PtyTerminal;

// Enough deals for five different letters, at the standard pace's 6 s each.
constexpr double kDealingMs = 180000;

bool shows(const PtyTerminal& t, std::string_view text) {
  return rowsHold(t, 1, 25, std::string(text));
}

// The banner on row 2 stands for the board being in play. Besides the deals, it marks the return
// from claims, pauses and the continue screens.
bool dealing(const PtyTerminal& t) {
  return t.row(2).find("PUSH YOUR BUTTON") != std::string::npos;
}

bool titleShown(const PtyTerminal& t) {
  return t.row(20).find("WOULD YOU LIKE INSTRUCTIONS") != std::string::npos;
}

// The letters on the board (the centre box), upper case. Only letters on a
// background of their own count: text that the round intro streams into the
// box shows the box's colour (column 51 is the box's edge).
std::string boardLetters(const PtyTerminal& t) {
  // The box's colour is read from the screen on each call, so the test in the loop needs no fixed
  // colour number.
  const int boxBackground = t.cell(51, 8).bg;
  std::string letters;
  for (int y = 8; y <= 17; ++y) {
    for (int x = 30; x <= 50; ++x) {
      e2e::TermCell cell = t.cell(x, y);
      if (cell.ch >= U'A' && cell.ch <= U'Z' && cell.bg != boxBackground)
        letters.push_back(static_cast<char>(cell.ch));
    }
  }
  return letters;
}

std::string lower(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// The board's first five different letters, lower case ("" when it has
// fewer).
std::string fiveDifferent(const std::string& letters) {
  std::string five;
  // Letters keep the order in which the board is read, and repeats are passed over: "ABACDEF"
  // gives "abcde". Lower case suits the dictionary lines they are compared with.
  for (char ch : letters)
    if (five.find(ch) == std::string::npos && five.size() < 5) five.push_back(ch);
  return five.size() == 5 ? lower(five) : "";
}

bool holdsLine(const std::string& file, const std::string& line) {
  // The first line of the file has no line break before it, so it needs its own test. Asking for a
  // break on both sides keeps "crane" from being found inside "cranes".
  return file.rfind(line + "\r\n", 0) == 0 ||
         file.find("\r\n" + line + "\r\n") != std::string::npos;
}

// The five letters in an order that the dictionary does not hold.
std::string unknownOrder(std::string five, const std::string& dictionary) {
  // next_permutation reaches every order only when it starts from the sorted one. Five different
  // letters have 120 orders; should the dictionary hold them all, the result is "".
  std::sort(five.begin(), five.end());
  do {
    if (!holdsLine(dictionary, five)) return five;
  } while (std::next_permutation(five.begin(), five.end()));
  return "";
}

// A word of the list with the same letters, or "" when it has none.
std::string anagramIn(const std::string& words, std::string letters) {
  // Two words are anagrams when their sorted letters are equal: "tca" and "cat" both become "act".
  // Case counts, and the scrambled letters come in lower case.
  std::sort(letters.begin(), letters.end());
  std::istringstream lines(words);
  std::string line;
  while (std::getline(lines, line)) {
    // getline leaves the carriage return of a CRLF line in place; it would be sorted in with the
    // letters and no line would ever match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string sorted = line;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == letters) return line;
  }
  return "";
}

// The bonus round's five scrambled letters (row 8, every fifth column from
// 28), or "" while they are not all shown.
std::string scrambledLetters(const PtyTerminal& t) {
  std::string letters;
  // Reads columns 28, 33, 38, 43 and 48. One cell without a lower-case letter is enough for "", so
  // a half-drawn word is not taken for a whole one.
  for (int x = 28; x <= 48; x += 5) {
    char32_t ch = t.cell(x, 8).ch;
    if (ch < U'a' || ch > U'z') return "";
    letters.push_back(static_cast<char>(ch));
  }
  return letters;
}

// The bonus round waits for an answer and none is typed yet.
bool bonusPrompt(const PtyTerminal& t) {
  std::string row = t.row(12);
  size_t at = row.find("UNSCRAMBLE>");
  // 11 is the length of "UNSCRAMBLE>", and only spaces may follow it. An answer still standing
  // there makes this false, so waiting for the next word does not end on the present one.
  return at != std::string::npos && row.find_first_not_of(' ', at + 11) == std::string::npos &&
         !scrambledLetters(t).empty();
}

// Kinds of screen, for the figures by kind.
constexpr const char* kFirst = "first frame (the title screen)";
constexpr const char* kTitle = "title animation";
constexpr const char* kInstructions = "instructions";
constexpr const char* kNames = "team names";
constexpr const char* kIntro = "round intro";
constexpr const char* kDeal = "deal";
constexpr const char* kEntry = "word entry (claim screen, typing)";
constexpr const char* kRejected = "rejected word";
constexpr const char* kFound = "word found in the dictionary";
constexpr const char* kAdded = "word added to the dictionary";
constexpr const char* kCommands = "round commands (pause, continue)";
constexpr const char* kRepaint = "full repaint after a resize";
constexpr const char* kEndOfRound = "end of round";
constexpr const char* kBonus = "bonus round";
constexpr const char* kTopTen = "top ten";
constexpr const char* kPlayAgain = "play again";
constexpr const char* kGoodbye = "goodbye";

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// The game's script, step by step, with what each step waits to see.
class GameScript {
 public:
  // The run and the folder are kept by reference and must outlive the script. The steps are to be
  // called in the order of play, since each one starts from the screen the previous one left.
  GameScript(ScriptedRun& s, const GameFolder& folder) : s_(s), t_(s.terminal()), folder_(folder) {}

  // Game 1 takes the longer look at the animation. The instructions flag picks the answer to the
  // title's question, and both ways end on the way to the name prompt.
  void title(int game, bool instructions) {
    std::string g = "game " + std::to_string(game);
    s_.through("the title screen", [&] { return titleShown(t_); });
    s_.screen(kTitle, g + ": the title's colour bursts");
    s_.during(game == 1 ? 2500 : 1200);
    if (!instructions) {
      s_.send("n");
      // The question leaving row 20 shows that the key was taken; names() then waits for the
      // prompt itself.
      s_.before("the name prompt", [&] { return !titleShown(t_); });
      return;
    }
    s_.send("y");
    s_.before("the instructions", [&] { return !titleShown(t_); });
    instructionPages(kInstructions, g + ": instructions offered by the title");
    s_.send("\r");  // on to the names
  }

  // Leaves page 2 standing, so the caller must send the Enter that leaves it: title() does so
  // itself, and roundThree() through continueRound().
  void instructionPages(const std::string& kind, const std::string& offered) {
    auto hint = [&] { return t_.row(25).find("press ENTER to continue...") != std::string::npos; };
    s_.screen(kind, offered + ", page 1");
    // Both pages carry the same hint on row 25, so each wait also asks for a text of its own page.
    // With the hint alone, the wait for page 2 could end while page 1 still stood there.
    s_.through("page 1", [&] { return hint() && shows(t_, "OBJECT OF THE GAME"); });
    s_.screen(kind, offered + ", Enter: page 2");
    s_.send("\r");
    s_.through("page 2", [&] { return hint() && shows(t_, "SCORING:"); });
  }

  void names(int game, const std::string& team1, const std::string& team2, bool redo) {
    std::string g = "game " + std::to_string(game);
    s_.screen(kNames, g + ": the name prompt for team 1");
    s_.through("team 1's prompt", [&] { return shows(t_, "TEAM 1>"); });
    s_.screen(kNames, g + ": team 1's name typed a key at a time");
    if (redo) {
      // For "ALPHA" this sends "ALPHX", a delete and then "A", which leaves the right name. The
      // name must not be empty, or substr would throw.
      s_.type(team1.substr(0, team1.size() - 1) + "X\x7f");  // a typing error taken back
      s_.type(team1.substr(team1.size() - 1));
    } else {
      s_.type(team1);
    }
    s_.screen(kNames, g + ": Enter: team 2's prompt");
    s_.send("\r");
    s_.through("team 2's prompt", [&] { return shows(t_, "TEAM 2>"); });
    s_.screen(kNames, g + ": team 2's name typed a key at a time");
    s_.type(team2);
    s_.screen(kNames, g + ": Enter: both names and \"ARE YOU SURE?\"");
    s_.send("\r");
    s_.through("the confirmation", [&] { return shows(t_, "ARE YOU SURE? (Y/N)>"); });
    if (redo) {
      s_.screen(kNames, g + ": \"n\" to the confirmation: the names asked again");
      s_.send("n");
      // The second pass has redo false, so it answers "y" and the recursion goes no deeper than
      // one call.
      names(game, team1, team2, false);
      return;
    }
    s_.screen(kNames, g + ": \"y\" to the confirmation");
    s_.send("y");
  }

  void roundIntro(int round) {
    std::string banner = "press ENTER to begin ROUND " + std::to_string(round);
    s_.before("round " + std::to_string(round) + "'s intro", [&] { return shows(t_, banner); });
    s_.screen(kIntro, "round " + std::to_string(round) + "'s intro, its stream of writes");
    s_.during(2500);
    s_.screen(kIntro, "round " + std::to_string(round) + "'s intro: Enter");
    s_.send("\r");
    s_.before("the deals", [&] { return dealing(t_); });
    // Set last, once deals have begun: until then endRound() still labels its screens with the
    // round that is ending.
    round_ = "round " + std::to_string(round);
  }

  // Deals until the board's letters pass the test.
  void dealUntil(const std::string& what, const std::function<bool(const std::string&)>& letters) {
    s_.screen(kDeal, round_ + ": letters dealt");
    // The letters are tested only while the banner is up, because other screens write into the
    // same box. The limit of 180 s is 30 deals at 6 s each.
    s_.through(
        what, [&] { return dealing(t_) && letters(boardLetters(t_)); }, kDealingMs);
  }
  // A key pressed while letters are dealt is read once the deal's pass is
  // over: the frames until the screen it leads to shows are still deals.
  void keyWhileDealing(char key, const std::string& what, const std::function<bool()>& shown) {
    s_.screen(kDeal, round_ + ": letters dealt, a key waiting");
    // A single char has no terminating null, so its length is given with the view.
    s_.send(std::string_view(&key, 1));
    s_.before(what, shown);
  }
  void deals(int n) {
    for (int i = 0; i < n; ++i) {
      // The count is read afresh for every deal. With 90 on the screen, a pass that shows 90 or no
      // readable count goes on waiting, and 89 ends it. If no count is readable at first, the
      // first one that is ends the wait.
      int count = remainingCount(pictureOf(t_));
      dealUntil("a deal", [&](const std::string&) {
        int now = remainingCount(pictureOf(t_));
        return now >= 0 && now != count;
      });
    }
  }

  // A claim of word by the team whose key is given; outcome says what the
  // game makes of it; answer, when given, is the answer to "SHOULD I ADD
  // IT?".
  void claim(char key, const std::string& team, const std::string& word, const std::string& kind,
             const std::string& outcome, char answer = 0) {
    std::string who = round_ + ": " + team + "'s claim";
    keyWhileDealing(key, "the word entry", [&] { return rowsHold(t_, 8, 17, "ENTER WORD"); });
    s_.screen(kEntry, who + ": its key, the word entry");
    s_.screen(kEntry, who + ": " + inQuotes(word) + " typed a key at a time");
    s_.type(word);
    s_.screen(kind, who + " of " + inQuotes(word) + ", Enter: " + outcome);
    s_.send("\r");
    // An answer of 0 means that no question is expected. Otherwise the offer must be on the screen
    // before the answer is sent.
    if (answer != 0) {
      s_.through("the offer to add the word",
                 [&] { return rowsHold(t_, 8, 17, "SHOULD I ADD IT?(Y/N)"); });
      s_.screen(kind,
                who + " of " + inQuotes(word) + ", \"" + answer + "\" to \"SHOULD I ADD IT?\"");
      s_.send(std::string_view(&answer, 1));
    }
    // Accepted or rejected, a claim ends with the board in play again, so the next step can deal
    // or press a key at once.
    s_.before("the board again", [&] { return dealing(t_); });
  }

  void roundOne() {
    dealUntil("a letter on the board", [](const std::string& l) { return !l.empty(); });
    std::string board = boardLetters(t_);
    char absent = 'Q';
    // Takes the first of these letters that the board lacks: with Q and Z dealt, X is chosen and
    // "xxxxx" is claimed, five letters that are not on the board.
    for (char c : std::string("QZXJKVWY"))
      if (board.find(c) == std::string::npos) {
        absent = c;
        break;
      }
    claim('a', "ALPHA", lower(std::string(5, absent)), kRejected, "LETTERS NOT ON BOARD!");
    claim('l', "BRAVO", "hand", kRejected, "IS NOT 5 LETTERS!");
    dealUntil("a letter on the board", [](const std::string& l) { return !l.empty(); });
    // front() needs a board with at least one letter, which the wait just before sees to. A board
    // that starts with T gives "ttttt": on the board, but repeated.
    claim('a', "ALPHA", lower(std::string(5, boardLetters(t_).front())), kRejected,
          "HAS DUPLICATE LETTERS");
    dealUntil("five different letters",
              [](const std::string& l) { return !fiveDifferent(l).empty(); });
    // The order is built from the letters on the board and checked against the dictionary as it
    // stands now, so the claim passes the earlier tests and fails only at the dictionary.
    std::string unknown = unknownOrder(fiveDifferent(boardLetters(t_)), dictionary());
    claim('l', "BRAVO", unknown, kRejected, "NOT IN MY DICTIONARY, declined", 'n');
    // Right after a deal, the window widens by a column and comes back
    // before the next one.
    deals(1);
    s_.screen(kRepaint, round_ + ": the window widened by a column", PeerDraw::repaint);
    s_.resize(25, 81);
    // The two stretches of 300 ms make 600 ms. Even the quick pace leaves 1000 ms after a deal
    // that shows a count of 1, by quickPauseAfter, so both repaints fit in before the next deal.
    s_.during(300);
    s_.screen(kRepaint, round_ + ": the window narrowed back", PeerDraw::repaint);
    s_.resize(25, 80);
    s_.during(300);
    // Also plays the next round's intro, so this method returns with round 2 already being dealt.
    endRound(1);
  }

  void roundTwo() {
    dealUntil("five different letters",
              [](const std::string& l) { return !fiveDifferent(l).empty(); });
    // The word is written into the dictionary first, so that the claim
    // takes the way of a word found there.
    std::string word = fiveDifferent(boardLetters(t_));
    // Appended only when missing, so the word is not entered twice. The stream is a temporary that
    // closes at the end of the statement, which puts the line into the file before the claim is
    // made.
    if (!holdsLine(dictionary(), word))
      std::ofstream(folder_.file("dictiona"), std::ios::app) << word << "\r\n";
    claim('a', "ALPHA", word, kFound, "CHECKING DICTIONARY, found and scored");
    // The screen text is matched letter for letter, so "CONTINUTE" has to stay as the program
    // draws it.
    keyWhileDealing('#', "the pause", [&] { return shows(t_, "PRESS ENTER TO CONTINUTE"); });
    s_.screen(kCommands, round_ + ": the pause command \"#\"");
    s_.screen(kCommands, round_ + ": Enter ends the pause");
    s_.send("\r");
    s_.before("the board again", [&] { return dealing(t_); });
    endRound(2);
  }

  void roundThree() {
    dealUntil("five different letters",
              [](const std::string& l) { return !fiveDifferent(l).empty(); });
    // The dictionary is read again here because roundTwo() may have added a line since the last
    // look.
    std::string unknown = unknownOrder(fiveDifferent(boardLetters(t_)), dictionary());
    claim('a', "ALPHA", unknown, kAdded, "NOT IN MY DICTIONARY, added", 'y');
    keyWhileDealing('?', "the instructions", [&] { return shows(t_, "OBJECT OF THE GAME"); });
    instructionPages(kInstructions, round_ + ": the instructions command \"?\"");
    // This Enter leaves page 2 of the instructions, which instructionPages() left on the screen.
    continueRound("Enter after the instructions");
    keyWhileDealing('$', "the top ten", [&] { return shows(t_, " TOP TEN "); });
    s_.screen(kTopTen, round_ + ": the top-ten command \"$\"");
    // The heading ended the deals; the column titles show that the table itself has come.
    s_.through("the top ten", [&] { return shows(t_, " NAME     SCORE"); });
    continueRound("Enter after the top ten");
    // Does not go through endRound(), which would wait for another round's intro: after round 3
    // comes the bonus round.
    keyWhileDealing('>', "the end of the round", [&] { return shows(t_, "END OF ROUND"); });
    s_.screen(kEndOfRound,
              round_ + ": the end-round command \">\": END OF ROUND 3, the bonus round announced");
    s_.before("the bonus round", [&] { return shows(t_, "BEGIN YOUR BONUS ROUND"); });
  }

  // Two Enters are needed: the first leaves the page being shown for the continue screen, the
  // second goes from there to the board.
  void continueRound(const std::string& what) {
    s_.screen(kCommands, round_ + ": " + what + ": \"press ENTER to continue ROUND\"");
    s_.send("\r");
    s_.through("the round's continue screen",
               [&] { return shows(t_, "press ENTER to continue ROUND"); });
    s_.screen(kCommands, round_ + ": Enter: the board again");
    s_.send("\r");
    s_.before("the board again", [&] { return dealing(t_); });
  }

  void endRound(int round) {
    keyWhileDealing('>', "the end of the round", [&] { return shows(t_, "END OF ROUND"); });
    s_.screen(kEndOfRound,
              round_ + ": the end-round command \">\": END OF ROUND " + std::to_string(round));
    // roundIntro() moves round_ on, so the label for the end of the round has to be made before
    // this call.
    roundIntro(round + 1);
  }

  void bonusRound() {
    s_.screen(kBonus, "the bonus round's intro (ALPHA won)");
    s_.through("the bonus round's intro", [&] { return shows(t_, "S C R A M B L I T Z"); });
    std::string words = readFile(folder_.file("WORDS"));
    s_.screen(kBonus, "Enter: the bonus round's first word");
    s_.send("\r");
    s_.through("a bonus word", [&] { return bonusPrompt(t_); });
    // The first word is answered right (an anagram from the word list),
    // then three wrong answers end the round.
    int strikes = 0;
    // With an anagram found, words 1 to 4 are played: one right and three wrong. Without one, word
    // 1 is itself a strike and the loop ends after word 3.
    for (int word = 1; strikes < 3; ++word) {
      std::string n = "bonus word " + std::to_string(word);
      std::string answer = word == 1 ? anagramIn(words, scrambledLetters(t_)) : "";
      bool right = !answer.empty();
      if (!right) answer = "zzzzz";
      s_.screen(kBonus, n + ": " + inQuotes(answer) + " typed a key at a time");
      s_.type(answer);
      // Counted before the label is made, so the third wrong answer is labelled "the third" and
      // not "and the next word".
      if (!right) ++strikes;
      s_.screen(kBonus, n + ": " + inQuotes(answer) +
                            ", Enter: " + (right ? "correct" : "a strike") +
                            (strikes < 3 ? ", and the next word" : ", the third"));
      s_.send("\r");
      // No prompt follows the third strike, so a wait for one would not be met; the strikes line
      // is awaited after the loop instead.
      if (strikes < 3) s_.through("the next bonus word", [&] { return bonusPrompt(t_); });
    }
    s_.through("the third strike", [&] { return shows(t_, " STRIKES: XXX"); });
    s_.screen(kTopTen, "the end of the bonus round: the top ten, ALPHA entered");
    s_.through("the top ten", [&] { return shows(t_, " NAME     SCORE"); });
    s_.screen(kPlayAgain, "Enter on the top ten: \"WOULD YOU LIKE TO PLAY AGAIN?\"");
    s_.send("\r");
    s_.through("the play-again question",
               [&] { return shows(t_, "WOULD YOU LIKE TO PLAY AGAIN?"); });
    s_.screen(kTitle, "\"y\" to play again: game 2's title screen");
    // The title screen this leads to is awaited by title(2, false) in secondGame(), which must
    // come next.
    s_.send("y");
  }

  Recording secondGame() {
    title(2, false);
    names(2, "CAT", "DOG", false);
    roundIntro(1);
    deals(2);
    // The quit key is handled like the other commands: what arrives before the goodbye text still
    // belongs to the deals.
    keyWhileDealing('*', "the goodbye", [&] { return shows(t_, "HAVE A NICE DAY!"); });
    s_.screen(kGoodbye, "game 2, round 1: the quit command \"*\": the goodbye's passes");
    s_.during(2000);
    s_.screen(kGoodbye, "a key ends the goodbye: the black screen, and the program's end");
    s_.send(" ");
    // Called after the key that ends the program, as the last step on the run; its recording is
    // the result of the whole script.
    return s_.finish();
  }

 private:
  // Read from the file on every call, not kept, because the dictionary changes while the script
  // runs.
  std::string dictionary() const { return readFile(folder_.file("dictiona")); }

  ScriptedRun& s_;
  PtyTerminal& t_;
  const GameFolder& folder_;
  // The start of the labels, such as "round 2"; empty until the first roundIntro() has finished.
  std::string round_;
};

}  // namespace

Recording playScriptedGame(Pace pace, const std::string& term) {
  // Declared first and so destroyed last: the run and the script both use the folder until they
  // end.
  GameFolder folder;
  e2e::PtyOptions options =
      optionsFor(pace == Pace::standard ? PENTAFLASH_BIN : PENTAFLASH_QUICK_BIN, folder);
  options.term = term;
  ScriptedRun s(paceName(pace) + " game", options, folder.path);
  GameScript game(s, folder);
  // Named before title() waits for anything, so that the first frame is counted under its own kind
  // and not with the title animation.
  s.screen(kFirst, "the program's start: game 1's title screen", PeerDraw::first);
  game.title(1, true);
  game.names(1, "ALPHA", "BRAVO", true);
  game.roundIntro(1);
  game.roundOne();
  game.roundTwo();
  game.roundThree();
  game.bonusRound();
  // The rounds above must all be over by now: the second game starts from the "y" that
  // bonusRound() sent.
  return game.secondGame();
}

}  // namespace pf::bench
