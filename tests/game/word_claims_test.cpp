// SPDX-License-Identifier: MIT
#include "game/word_claims.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simulated_platform.h"
#include "game/centre_box_rows.h"
#include "game/dictionary.h"
#include "game/flag_letter.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::box;
using test::boxRows;
using test::crlf;
using test::exitStatusOf;
using test::Rows;
using test::TempFolder;

// The simulated platform, keeping every frame it is shown with its virtual
// time, so a test can look at what stood on the screen during each pause.
struct FrameLog : SimulatedPlatform {
  struct Frame {
    uint64_t atMs;
    Screen screen;
  };
  std::vector<Frame> frames;

  void present(const Screen& screen) override {
    SimulatedPlatform::present(screen);
    frames.push_back({now(), screen});
  }
};

int countTones(const SimulatedPlatform& sim, int hz) {
  int n = 0;
  for (const auto& span : sim.toneSpans()) n += span.hz == hz;
  return n;
}

constexpr int kErrorToneStart = 861;  // the first step of every error sequence
constexpr int kCorrectTone = 988;
constexpr int kBuzz = 100;

constexpr const char* kNoFile = nullptr;

// A claim in a fresh folder: team 1 "ALPHA" on the left, team 2 "OMEGA" on
// the right, a board of CRANEPPLSTBD and a dictionary of the given bytes
// (kNoFile: none).
struct ClaimGame {
  explicit ClaimGame(const PacingProfile& pacing = PacingProfile::standard,
                     const char* dictionary = "slate\r\nbread\r\n")
      : console(sim), game(console, pacing) {
    if (dictionary != kNoFile) folder.write("dictiona", dictionary);
    st().teams[1].name = "ALPHA";
    st().teams[2].name = "OMEGA";
    st().board = "CRANEPPLSTBD";
    st().commandKey = 'A';
  }

  TempFolder folder;
  FrameLog sim;
  Console console;
  Game game;

  GameState& st() { return game.state; }
  const Screen& screen() const { return console.screen(); }
  std::string picture() const { return screen().picture(); }

  // Types the keys and runs the claim; returns its length in virtual ms.
  uint64_t claim(std::string_view keys) {
    sim.type(keys);
    uint64_t start = sim.now();
    claimWord(game);
    return sim.now() - start;
  }
  // The first frame whose centre box has this text on row r, or nullptr.
  const FrameLog::Frame* frameWith(int r, const std::string& text) const {
    for (const auto& f : sim.frames)
      if (boxRows(f.screen)[r - 1] == text) return &f;
    return nullptr;
  }
  // The first frame whose centre box shows this text on any row.
  const FrameLog::Frame* frameWith(const std::string& text) const {
    for (const auto& f : sim.frames)
      for (const auto& row : boxRows(f.screen))
        if (row == text) return &f;
    return nullptr;
  }
};

TEST(ClaimWord, EntryScreenHidesTheBoardAndNamesTheTeam) {
  ClaimGame g;
  Screen entry;
  g.sim.onIdle = [&](SimulatedPlatform& sim) {
    entry = g.screen();
    sim.type("slate\r");
  };
  g.claim("");
  EXPECT_EQ(boxRows(entry), box({"", "  ALPHA'S TEAM:", "=====================", "", "", "", "",
                                 "    ENTER WORD", "      >"}))
      << entry.picture();
  EXPECT_EQ(entry.rowText(2, 21, 60), std::string(" Board reappears after word is entered ") + " ");
  EXPECT_EQ(entry.cell(21, 2).attr.fg, 5);
  EXPECT_EQ(entry.cell(32, 9).attr.fg, 3);    // the team line in cyan
  EXPECT_EQ(entry.cell(34, 15).attr.fg, 15);  // "ENTER WORD" in white
  for (int y = 8; y <= 17; ++y) EXPECT_EQ(entry.cell(50, y).attr.bg, 0) << y;
  EXPECT_EQ(entry.cell(1, 25).attr.bg, 1);  // the menu bar is cleared blue
  EXPECT_EQ(entry.cursorColumn(), 37);
  EXPECT_EQ(entry.cursorRow(), 16);
}

TEST(ClaimWord, TeamTwoIsNamedForTheRightKey) {
  ClaimGame g;
  g.st().commandKey = 'L';
  Screen entry;
  g.sim.onIdle = [&](SimulatedPlatform& sim) {
    entry = g.screen();
    sim.type("slate\r");
  };
  g.claim("");
  EXPECT_EQ(boxRows(entry)[1], "  OMEGA'S TEAM:") << entry.picture();
  EXPECT_EQ(g.st().teams[2].score, 6) << g.picture();  // S1 L2 A1 T1 E1
  EXPECT_EQ(g.st().teams[2].wordCount, 1);
  EXPECT_EQ(g.st().teams[1].score, 0);
  EXPECT_EQ(g.st().teams[1].wordCount, 0);
}

TEST(ClaimWord, LowerCaseWordIsAcceptedScoredListedAndTakenOffTheBoard) {
  for (int round : {1, 3}) {
    SCOPED_TRACE(round);
    ClaimGame g;
    g.st().roundNumber = static_cast<int16_t>(round);
    g.st().board = "ABREADPPLST";
    g.st().teams[1].score = 7;
    uint64_t took = g.claim("bread\r");

    const Team& t = g.st().teams[1];
    EXPECT_EQ(t.wordCount, 1) << g.picture();
    EXPECT_EQ(t.foundWords[1].view(), "BREAD");
    EXPECT_EQ(t.score, 7 + 8 * round);  // B3 R1 E1 A1 D2
    // The first A (cell 1) goes, not the A of cell 5.
    EXPECT_EQ(g.st().board.view(), "    A PPLST");
    EXPECT_EQ(g.st().tenWordsFlag, Flag::no);
    // Found in the dictionary: the accepting tone only, no closing pause.
    EXPECT_EQ(countTones(g.sim, kCorrectTone), 1);
    EXPECT_EQ(countTones(g.sim, kErrorToneStart), 0);
    EXPECT_EQ(took, 100u);
    EXPECT_EQ(g.frameWith(3, "  GAME CONTINUES..."), nullptr);
    // The typed text was echoed as typed, after the ">".
    EXPECT_NE(g.frameWith(9, "      >bread"), nullptr);
    // The claim ends with an empty banner and the cleared cyan centre box.
    EXPECT_EQ(g.screen().window(), (Window{30, 8, 50, 17}));
    EXPECT_EQ(boxRows(g.screen()), box({}));
    EXPECT_EQ(g.screen().cell(30, 8).attr.bg, 3);
    EXPECT_EQ(g.screen().rowText(2, 21, 60), std::string(40, ' '));
  }
}

TEST(ClaimWord, TenthWordSetsTheTenWordsFlag) {
  struct Case {
    int before;
    Flag flag;
  };
  for (Case c : {Case{8, Flag::no}, Case{9, Flag::yes}}) {
    SCOPED_TRACE(c.before);
    ClaimGame g;
    g.st().teams[1].wordCount = static_cast<int16_t>(c.before);
    g.st().teams[1].foundWords[c.before] = "CRANE";
    g.claim("slate\r");
    EXPECT_EQ(g.st().teams[1].wordCount, c.before + 1) << g.picture();
    EXPECT_EQ(g.st().teams[1].foundWords[c.before + 1].view(), "SLATE");
    EXPECT_EQ(g.st().teams[1].foundWords[c.before].view(), "CRANE");
    EXPECT_EQ(g.st().tenWordsFlag, c.flag);
  }
}

// A word that the dictionary lacks and the team agrees to add: accepted after
// the buzz, the closing text and its pause, and appended to the file.
TEST(ClaimWord, MissingWordAddedOnYesIsAccepted) {
  ClaimGame g;
  uint64_t took = g.claim("crane\ry");
  EXPECT_EQ(g.folder.read("dictiona"), crlf({"slate", "bread", "crane"}));
  EXPECT_EQ(g.st().teams[1].wordCount, 1) << g.picture();
  EXPECT_EQ(g.st().teams[1].score, 7);  // C3 R1 A1 N1 E1
  EXPECT_EQ(countTones(g.sim, kBuzz), 1);
  EXPECT_EQ(countTones(g.sim, kCorrectTone), 1);
  EXPECT_EQ(took, 1000u + 2000u + 100u);
  // The blanks written after the addition leave "GAME CONTINUES" on row 5.
  const auto* closing = g.frameWith(5, "  GAME CONTINUES...");
  ASSERT_NE(closing, nullptr) << g.picture();
  EXPECT_EQ(boxRows(closing->screen), box({"", "", "", "", "  GAME CONTINUES..."}))
      << closing->screen.picture();
}

TEST(ClaimWord, DictionaryQuestionLayoutAndItsKeys) {
  ClaimGame g;
  Screen question;
  bool asked = false;
  g.sim.onIdle = [&](SimulatedPlatform& sim) {
    if (asked) return;
    asked = true;
    question = g.screen();
    // Keys that are no answer are dropped, a key without a character with
    // its scan code (89 would read as "Y").
    sim.type("x?");
    sim.pressScan(89);
    sim.type("n");
  };
  g.claim("crane\r");
  EXPECT_EQ(boxRows(question),
            box({"", "", "      CRANE", "NOT IN MY DICTIONARY", "", "SHOULD I ADD IT?(Y/N)", ">"}))
      << question.picture();
  EXPECT_EQ(question.cell(36, 10).attr.fg, 15);
  EXPECT_EQ(question.cursorColumn(), 31);
  EXPECT_EQ(question.cursorRow(), 14);
  EXPECT_EQ(g.folder.read("dictiona"), crlf({"slate", "bread"}));
  EXPECT_EQ(g.st().teams[1].score, -5) << g.picture();
  EXPECT_EQ(g.st().teams[1].wordCount, 0);
}

// Every rejection: its message, its tones, the standard profile's hold, the
// closing "GAME CONTINUES..." with its 2-second pause, and the penalty of
// 5 x round, in rounds 1 and 3 under both pacings.
TEST(ClaimWord, RejectionsShowTheirMessageAndCostFiveTimesTheRound) {
  struct Case {
    const char* name;
    std::string keys;
    int errorTones;
    int buzzes;
    bool held;     // the 10-second hold of the standard pacing
    Rows closing;  // the centre box while "GAME CONTINUES..." is shown
  };
  const std::vector<Case> cases = {
      {"short", "bred\r", 3, 0, true,
       box({"", "    S  O  R  R  Y", "        BRED", "   IS NOT 5 LETTERS!", "", "",
            "  GAME CONTINUES..."})},
      {"Enter alone", "\r", 3, 0, true,
       box({"", "    S  O  R  R  Y", "", "   IS NOT 5 LETTERS!", "", "", "  GAME CONTINUES..."})},
      {"trailing blank", "slate \r", 3, 0, true,
       box({"", "    S  O  R  R  Y", "        SLATE", "   IS NOT 5 LETTERS!", "", "",
            "  GAME CONTINUES..."})},
      {"long, shown whole and wrapped", "abcdefghijklmnopqrstuvwxyz\r", 3, 0, true,
       box({"", "    S  O  R  R  Y", "        ABCDEFGHIJKLM", "NOPQRSTUVWXYZ",
            "   IS NOT 5 LETTERS!", "", "", "  GAME CONTINUES..."})},
      // The 21-character text wraps; the closing lines then scroll the box.
      {"not on board", "brick\r", 1, 0, true,
       box({"    S  O  R  R  Y", "", "        BRICK", "LETTERS NOT ON BOARD!", "", "", "", "",
            "  GAME CONTINUES..."})},
      {"duplicate", "apple\r", 1, 0, true,
       box({"", "   S  O  R  R  Y", "", "      APPLE", "HAS DUPLICATE LETTERS", "", "",
            "  GAME CONTINUES..."})},
      {"declined", "crane\rn", 0, 1, false, box({"", "", "  GAME CONTINUES..."})},
  };
  for (const PacingProfile* pacing : {&PacingProfile::standard, &PacingProfile::quick}) {
    for (int round : {1, 3}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(pacing->name) + " round " + std::to_string(round) + ": " + c.name);
        ClaimGame g(*pacing);
        g.st().roundNumber = static_cast<int16_t>(round);
        g.st().teams[1].score = 10;
        g.st().teams[2].score = 40;
        uint64_t took = g.claim(c.keys);

        EXPECT_EQ(g.st().teams[1].score, 10 - 5 * round) << g.picture();
        EXPECT_EQ(g.st().teams[2].score, 40);
        EXPECT_EQ(g.st().teams[1].wordCount, 0);
        EXPECT_EQ(g.st().board.view(), "CRANEPPLSTBD");
        EXPECT_EQ(countTones(g.sim, kErrorToneStart), c.errorTones);
        EXPECT_EQ(countTones(g.sim, kBuzz), c.buzzes);
        EXPECT_EQ(countTones(g.sim, kCorrectTone), 0);

        const auto* closing = g.frameWith("  GAME CONTINUES...");
        ASSERT_NE(closing, nullptr) << g.picture();
        EXPECT_EQ(boxRows(closing->screen), c.closing) << closing->screen.picture();
        uint64_t sounds = 500u * c.errorTones + 1000u * c.buzzes;
        uint64_t hold = c.held ? static_cast<uint64_t>(pacing->rejectionHoldMs) : 0;
        EXPECT_EQ(closing->atMs, sounds + hold);
        EXPECT_EQ(took, sounds + hold + 2000u);
      }
    }
  }
  EXPECT_EQ(PacingProfile::standard.rejectionHoldMs, 10000);
  EXPECT_EQ(PacingProfile::quick.rejectionHoldMs, 0);
}

TEST(ClaimWord, MessageStandsDuringTheHold) {
  struct Case {
    std::string keys;
    Rows held;
  };
  const std::vector<Case> cases = {
      {"bred\r", box({"", "    S  O  R  R  Y", "        BRED", "   IS NOT 5 LETTERS!"})},
      {"brick\r", box({"", "    S  O  R  R  Y", "", "        BRICK", "LETTERS NOT ON BOARD!"})},
      {"apple\r", box({"", "   S  O  R  R  Y", "", "      APPLE", "HAS DUPLICATE LETTERS"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ClaimGame g;
    g.claim(c.keys);
    // The frame shown when the hold begins stays for its 10 seconds.
    const FrameLog::Frame* held = nullptr;
    for (size_t i = 0; i + 1 < g.sim.frames.size(); ++i)
      if (g.sim.frames[i + 1].atMs - g.sim.frames[i].atMs == 10000) held = &g.sim.frames[i];
    ASSERT_NE(held, nullptr) << g.picture();
    EXPECT_EQ(boxRows(held->screen), c.held) << held->screen.picture();
    EXPECT_EQ(held->screen.cell(34, 9).attr.fg, 15);
    EXPECT_EQ(held->screen.cell(34, 9).attr.bg, 0);
  }
}

// The tests run in order and only the first failing one speaks.
TEST(ClaimWord, FirstFailingTestDecides) {
  struct Case {
    const char* keys;
    int row;
    const char* message;
  };
  for (Case c : {Case{"zzzz\r", 4, "   IS NOT 5 LETTERS!"},       // short and off the board
                 Case{"ozone\r", 5, "LETTERS NOT ON BOARD!"},     // off the board and repeated
                 Case{"speed\r", 5, "HAS DUPLICATE LETTERS"}}) {  // repeated, not in dictionary
    SCOPED_TRACE(c.keys);
    ClaimGame g;
    g.claim(c.keys);
    EXPECT_NE(g.frameWith(c.row, c.message), nullptr) << g.picture();
    EXPECT_EQ(countTones(g.sim, kBuzz), 0);
  }
}

TEST(ClaimWord, RepetitionIsFoundInEveryPairOfPositions) {
  // One word per pair of positions, the pair holding the only repeat.
  for (const char* word :
       {"AACDE", "BAACD", "BCAAD", "BCDAA", "ABADC", "ABCAD", "ABCDA", "BADAC", "BACDA", "BCADA"}) {
    SCOPED_TRACE(word);
    ClaimGame g(PacingProfile::quick);
    g.st().board = "ABCDE";
    g.claim(std::string(word) + "\r");
    EXPECT_NE(g.frameWith(5, "HAS DUPLICATE LETTERS"), nullptr) << g.picture();
    EXPECT_EQ(g.st().teams[1].score, -5);
  }
}

TEST(ClaimWord, EveryPositionIsTestedAgainstTheBoard) {
  for (const char* word : {"QRANE", "CQANE", "CRQNE", "CRAQE", "CRANQ"}) {
    SCOPED_TRACE(word);
    ClaimGame g(PacingProfile::quick);
    g.claim(std::string(word) + "\r");
    EXPECT_NE(g.frameWith(5, "LETTERS NOT ON BOARD!"), nullptr) << g.picture();
  }
}

// One board cell serves a letter that the word repeats: the letter test
// passes and the repetition test rejects.
TEST(ClaimWord, RepeatedLetterWithOneCellIsADuplicate) {
  ClaimGame g(PacingProfile::quick);
  g.st().board = "APLE";
  g.claim("apple\r");
  EXPECT_NE(g.frameWith(5, "HAS DUPLICATE LETTERS"), nullptr) << g.picture();
}

// A blank typed in a five-character entry is on the board when the board has
// a blank cell; the dictionary is asked for "@" in its place.
TEST(ClaimWord, BlankInTheWordMatchesABlankCell) {
  ClaimGame g(PacingProfile::quick);
  g.st().board = "BR ADE";
  g.claim("br ad\ry");
  EXPECT_EQ(g.folder.read("dictiona"), crlf({"slate", "bread", "br@ad"})) << g.picture();
  const Team& t = g.st().teams[1];
  EXPECT_EQ(t.foundWords[1].view(), "BR AD");
  EXPECT_EQ(t.score, 7);  // the blank is worth nothing
  EXPECT_EQ(g.st().board.view(), "     E");

  ClaimGame off(PacingProfile::quick);
  off.st().board = "BRADE";
  off.claim("br ad\r");
  EXPECT_NE(off.frameWith(5, "LETTERS NOT ON BOARD!"), nullptr) << off.picture();
}

TEST(ClaimWord, PenaltyMayTakeTheScoreBelowZero) {
  ClaimGame g(PacingProfile::quick);
  g.st().roundNumber = 3;
  g.st().teams[1].score = 3;
  g.claim("\r");
  EXPECT_EQ(g.st().teams[1].score, -12) << g.picture();
}

// A word that fails an earlier test never reaches the dictionary, so a
// missing file only matters once a word gets that far.
TEST(ClaimWord, MissingDictionaryEndsTheProgramAtTheFirstLookup) {
  ClaimGame g(PacingProfile::quick, kNoFile);
  ASSERT_EQ(g.folder.read("dictiona"), "<missing>");
  EXPECT_EQ(exitStatusOf([&] { g.claim("apple\r"); }), -1) << g.picture();
  EXPECT_EQ(exitStatusOf([&] { g.claim("slate\r"); }), 2) << g.picture();
  // The screen is left as it was: the lookup's notice in blinking magenta.
  EXPECT_EQ(boxRows(g.screen())[1], "CHECKING DICTIONARY") << g.picture();
  EXPECT_EQ(g.screen().cell(30, 9).attr.fg, 5);
  EXPECT_TRUE(g.screen().cell(30, 9).attr.blink);
}

TEST(WordText, UpperCaseTextChangesOnlyLowerCaseLetters) {
  Line text("bread Ab-z{`@~\xe9" + std::string(120, 'q'));
  upperCaseText(text);
  EXPECT_EQ(text.view(), "BREAD AB-Z{`@~\xe9" + std::string(120, 'Q'));
}

TEST(WordText, LowerCaseWordAddsThirtyTwoToEachOfFiveCharacters) {
  struct Case {
    std::string word;
    std::string lower;
  };
  for (const Case& c : {Case{"BREAD", "bread"}, Case{"BR AD", "br@ad"}, Case{"SLATES", "slate"},
                        Case{"AB", "ab@@@"}, Case{"\xe0XYZ!", std::string("\0xyzA", 5)}}) {
    SCOPED_TRACE(c.word);
    Word lower = lowerCaseWord(c.word);
    ASSERT_EQ(lower.size(), 5u);
    EXPECT_EQ(lower.view(), std::string_view(c.lower.data(), 5));
  }
}

TEST(WordScore, LetterValuesFollowTheTable) {
  struct Group {
    const char* letters;
    int points;
  };
  for (Group g :
       {Group{"AEINORSTU", 1}, Group{"DGL", 2}, Group{"BCMP", 3}, Group{"FHW", 4}, Group{"KV", 5},
        Group{"JY", 8}, Group{"X", 9}, Group{"QZ", 10}, Group{" @a[", 0}}) {
    for (const char* p = g.letters; *p; ++p) EXPECT_EQ(letterValue(*p), g.points) << *p;
  }
}

TEST(WordScore, ScoreIsTheLetterSumTimesTheRound) {
  struct Case {
    const char* word;
    int round;
    int team;
    int gain;
  };
  for (Case c : {Case{"BREAD", 1, 1, 8}, Case{"BREAD", 2, 1, 16}, Case{"BREAD", 3, 2, 24},
                 Case{"JUMPY", 1, 2, 23}, Case{"XYLEM", 3, 1, 69}, Case{"QUIZ ", 1, 1, 22},
                 Case{"WALTZES", 1, 1, 18}}) {  // only the first five count
    SCOPED_TRACE(c.word);
    SimulatedPlatform sim;
    Console con(sim);
    Game game(con, PacingProfile::standard);
    game.state.roundNumber = static_cast<int16_t>(c.round);
    game.state.teams[1].score = -4;
    game.state.teams[2].score = 100;
    scoreWord(game, c.team, c.word);
    EXPECT_EQ(game.state.teams[c.team].score, (c.team == 1 ? -4 : 100) + c.gain);
    EXPECT_EQ(game.state.teams[3 - c.team].score, c.team == 1 ? 100 : -4);
  }
}

}  // namespace
}  // namespace pf
