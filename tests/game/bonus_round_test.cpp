// SPDX-License-Identifier: MIT
#include "game/bonus_round.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/recorded_game.h"
#include "support/case_name.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::crlf;
using test::exitStatusOf;
using test::RecordedGame;
using test::TempFolder;

// Line i of a full word list: five letters that spell the line number, so
// a test can tell which line was read.
std::string listWord(int i) {
  // The line number is written as four base-26 digits, a to z. Each digit goes in right after the
  // w, so the lowest ends up last: 795 is 1, 4, 15 in base 26 and gives wabep.
  std::string word = "w";
  for (int k = 0; k < 4; ++k) {
    word.insert(1, 1, static_cast<char>('a' + i % 26));
    i /= 26;
  }
  return word;
}

std::string fullWordList() {
  std::string list;
  // The list is longer than the 795 lines the round draws from, so a draw made over too wide a
  // range would find a word and be noticed.
  for (int i = 1; i <= 800; ++i) list += listWord(i) + "\r\n";
  return list;
}

std::vector<ToneSpan> errorSpans(uint64_t t0) {
  // Each span is a start, a length and a frequency. Four tones of 50 ms and one of 300 make an
  // error last 500 ms.
  return {{t0, 50, 861},
          {t0 + 50, 50, 767},
          {t0 + 100, 50, 683},
          {t0 + 150, 50, 645},
          {t0 + 200, 300, 512}};
}

// The bonus round runs here on a simulated clock, with scripted random draws and keys. Tests queue
// words with nextWord and timed answers with answerAt. Files are set up before the round starts,
// so a test can replace or remove them first.
struct BonusRoundTest : ::testing::Test {
  explicit BonusRoundTest(const PacingProfile& pacing = PacingProfile::quick) : rg(pacing) {
    GameState& s = rg.game.state;
    s.roundNumber = 3;  // the bonus round's points have no round multiplier
    s.teams[1].name = "LEFTSIDE";
    // Team 2 leads 120 to 80, so it is the one that plays, and the score checks in the tests start
    // from 120.
    s.teams[1].score = 80;
    s.teams[2].name = "Bravo";
    s.teams[2].score = 120;
    tf.write("WORDS", fullWordList());
    tf.write("dictiona", crlf({"crane", "slate", "aabcd", "leash"}));
    // The expected end times in the tests are worked out from this start, 10:15:30.
    rg.sim.setTimeOfDay(10, 15, 30);
    rg.sim.type("\r");  // the intro's Enter
  }

  // The next word: line n of the list, then the draws of the positions.
  void nextWord(int line, std::initializer_list<int> positionDraws = {0, 1, 2, 3, 4}) {
    // The round adds one to its draw to get the line, hence line - 1. The line draw must be queued
    // before the position draws, because the round asks in that order.
    rg.sim.queueRandom({line - 1});
    rg.sim.queueRandom(positionDraws);
  }
  void answerAt(uint64_t ms, const std::string& typed) { rg.sim.typeAt(ms, typed + "\r"); }
  const GameState& state() const { return rg.game.state; }
  std::string lettersRow() const { return rg.row(8, 24, 54); }
  // Every letter follows four blanks, which makes 25 characters for five letters. The rest is
  // padded to the 31 columns that lettersRow reads.
  static std::string lettersOf(const std::string& shown) {
    std::string row;
    for (char c : shown) row += std::string("    ") + c;
    row.resize(31, ' ');
    return row;
  }

  // Members are built in this order and destroyed in reverse, so the folder is there before the
  // game and outlives it.
  TempFolder tf;
  RecordedGame rg;
};

// Equal scores go to team 2, whether 120 or 0. The negative cases check that scores are compared
// as signed numbers: -5 beats -10, and -1 loses to 0.
TEST(ChooseWinner, TakesTheHigherScoreAndTeam2OnEqualScores) {
  struct Case {
    int score1, score2, winner;
  } cases[] = {{120, 120, 2}, {121, 120, 1}, {119, 120, 2}, {-5, -10, 1}, {-1, 0, 2}, {0, 0, 2}};
  for (const Case& c : cases) {
    RecordedGame rg;
    rg.game.state.teams[1].score = static_cast<int16_t>(c.score1);
    rg.game.state.teams[2].score = static_cast<int16_t>(c.score2);
    chooseWinner(rg.game);
    EXPECT_EQ(rg.game.state.winningTeam, c.winner) << c.score1 << " vs " << c.score2;
  }
}

TEST_F(BonusRoundTest, IntroNamesTheWinningTeamAndWaitsForEnter) {
  // The fixture has already queued the Enter for the intro. These three wrong answers then end the
  // round on strikes.
  rg.sim.type("x\rx\rx\r");
  rg.game.state.teams[2].score = 80;  // level: team 2 plays
  bonusRound(rg.game);
  // The first frame presented is the intro. By the time bonusRound returns, the screen shows the
  // end of the round, so the intro has to be read from the recorded frames.
  const Screen& intro = rg.sim.frames.front().second;
  std::string picture = intro.picture();
  EXPECT_EQ(intro.rowText(15, 13, 59), "Bravo, PRESS ENTER TO BEGIN YOUR BONUS ROUND...")
      << picture;
  EXPECT_EQ(intro.cell(13, 15).attr.bg, 3);
  EXPECT_EQ(intro.cell(13, 15).attr.fg, 15);
  EXPECT_EQ(intro.cell(12, 15).attr.bg, 1);
  EXPECT_EQ(intro.rowText(5, 5, 75),
            "          B   O   N   U   S             R   O   U   N   D              ")
      << picture;
  EXPECT_EQ(intro.rowText(8, 28, 48), "S C R A M B L I T Z  ") << picture;
  EXPECT_EQ(intro.cell(15, 5).attr.fg, 15);
  EXPECT_EQ(intro.cell(5, 4).attr.bg, 5);
  EXPECT_EQ(intro.cell(75, 10).attr.bg, 5);
  EXPECT_EQ(intro.cell(76, 5).attr.bg, 0);  // the shadow's right strip
  EXPECT_EQ(intro.cell(6, 11).attr.bg, 0);  // and its bottom strip
  EXPECT_EQ(intro.cell(76, 4).attr.bg, 1);
  EXPECT_EQ(intro.rowText(4, 5, 75), std::string(71, ' '));
  EXPECT_EQ(state().winningTeam, 2);
}

// A position already used is drawn again, so one word may need more than five draws. For crane the
// positions 3, 1, 5, 2, 4 give a, c, e, r, n.
TEST_F(BonusRoundTest, DrawsTheScrambledLettersByRejectionAndReadsTheListAfreshForEveryWord) {
  tf.write("WORDS", crlf({"crane", "least"}));
  // 2; 2 again (taken), 0; 2 again, 4; 0 again, 1; 3: positions 3,1,5,2,4.
  nextWord(1, {2, 2, 0, 2, 4, 0, 1, 3});
  nextWord(1);
  nextWord(2, {4, 3, 2, 1, 0});
  std::vector<std::string> shown;
  // The intro's Enter is already waiting, so the first idle moment is the first answer prompt,
  // with the letters on screen. Each wrong answer leads to the next word, and the third ends the
  // round.
  rg.sim.onIdle = [&](SimulatedPlatform& sim) {
    shown.push_back(lettersRow());
    // Between words the list changes: the next word must come from the new file.
    if (shown.size() == 1) tf.write("WORDS", crlf({"plumb", "least"}));
    if (shown.size() <= 3) sim.type("x\r");
  };
  bonusRound(rg.game);
  ASSERT_EQ(shown.size(), 3u) << rg.picture();
  EXPECT_EQ(shown[0], lettersOf("acern")) << rg.picture();
  EXPECT_EQ(shown[1], lettersOf("plumb"));
  EXPECT_EQ(shown[2], lettersOf("tsael"));
  EXPECT_EQ(state().bonusStrikes, 3);
}

TEST_F(BonusRoundTest, TakesLineRandomBelow795PlusOne) {
  nextWord(795);
  nextWord(1);
  std::vector<std::string> shown;
  rg.sim.onIdle = [&](SimulatedPlatform& sim) {
    shown.push_back(lettersRow());
    sim.type("x\r");
  };
  rg.sim.queueRandom({794 + 795});  // a draw of 1589 below 795 is 794 as well
  rg.sim.queueRandom({0, 1, 2, 3, 4});
  bonusRound(rg.game);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], lettersOf(listWord(795))) << rg.picture();
  EXPECT_EQ(shown[1], lettersOf(listWord(1)));
  EXPECT_EQ(shown[2], lettersOf(listWord(795)));
}

TEST_F(BonusRoundTest, RoundScreenShowsScoreLettersAndPromptInTheirBoxes) {
  nextWord(1);
  // The screen is checked while the first answer is awaited, before any key can change it. The
  // three wrong answers typed at the end let the round finish.
  rg.sim.onIdle = [&](SimulatedPlatform& sim) {
    std::string picture = rg.picture();
    EXPECT_EQ(rg.row(20, 32, 46), " SCORE: 120    ") << picture;
    EXPECT_EQ(rg.cell(32, 20).attr.bg, 5);
    EXPECT_EQ(rg.cell(47, 21).attr.bg, 0);
    EXPECT_EQ(rg.cell(33, 22).attr.bg, 0);
    EXPECT_EQ(rg.row(7, 24, 54), std::string(31, ' ')) << picture;
    EXPECT_EQ(rg.cell(24, 7).attr.bg, 3);
    EXPECT_EQ(rg.cell(55, 8).attr.bg, 0);
    EXPECT_EQ(rg.row(12, 28, 48), "UNSCRAMBLE>          ") << picture;
    EXPECT_EQ(rg.cell(48, 12).attr.bg, 5);
    EXPECT_EQ(rg.cell(27, 12).attr.bg, 3);
    EXPECT_EQ(rg.cell(29, 8).attr.fg, 15);
    // No answer yet: neither the correct box nor the strikes box.
    EXPECT_EQ(rg.cell(2, 2).attr.bg, 1);
    EXPECT_EQ(rg.cell(65, 2).attr.bg, 1);
    sim.type("x\rx\rx\r");
    rg.sim.onIdle = nullptr;
  };
  bonusRound(rg.game);
  // After the third strike the box has appeared where the idle check still found plain background.
  EXPECT_EQ(rg.row(2, 65, 78), " STRIKES: XXX ") << rg.picture();
  EXPECT_EQ(rg.cell(78, 3).attr.bg, 5);
  EXPECT_EQ(rg.cell(79, 4).attr.bg, 0);
  EXPECT_EQ(rg.cell(2, 2).attr.bg, 1) << "no correct answer, no correct box";
}

// One wrong answer is given at a chosen moment. The flag says whether the round goes on to another
// word after it or ends there.
struct TimingCase {
  const char* when;
  int startHundredths;
  uint64_t judgedAtMs;  // after the start at 10:15:30
  bool anotherWord;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.when; }

class BonusTiming : public BonusRoundTest, public ::testing::WithParamInterface<TimingCase> {};

// The cases fit this rule: time is up when the minute is not the starting one and the seconds have
// reached the starting 30. So 10:17:10 still continues after 100 seconds, because 10 is below 30,
// and 11:15:50 continues after an hour, because the minute is 15 again.
TEST_P(BonusTiming, ComparesOnlyMinutesAndSeconds) {
  const TimingCase& c = GetParam();
  rg.sim.setTimeOfDay(10, 15, 30, c.startHundredths);
  answerAt(c.judgedAtMs, "x");
  bool askedAgain = false;
  // Nothing is queued after the timed answer, so this runs just when the round asks for another
  // word. It then supplies the two strikes needed to finish.
  rg.sim.onIdle = [&](SimulatedPlatform& sim) {
    askedAgain = true;
    sim.type("x\rx\r");  // two more strikes end the round
  };
  bonusRound(rg.game);
  EXPECT_EQ(askedAgain, c.anotherWord) << c.when << "\n" << rg.picture();
  // A single strike proves that the clock ended the round, not the limit of three.
  if (!c.anotherWord) {
    EXPECT_EQ(state().bonusStrikes, 1) << c.when;
  }
}

INSTANTIATE_TEST_SUITE_P(Around101530, BonusTiming,
                         ::testing::Values(TimingCase{"10:15:59", 0, 29'000, true},
                                           TimingCase{"10:16:29", 0, 59'990, true},
                                           TimingCase{"10:16:30", 0, 60'000, false},
                                           TimingCase{"10:16:59", 0, 89'000, false},
                                           TimingCase{"10:17:10", 0, 100'000, true},
                                           TimingCase{"10:17:40", 0, 130'000, false},
                                           TimingCase{"11:15:50", 0, 3'620'000, true},
                                           // Hundredths are not compared: 59.6 s after 10:15:30.50.
                                           TimingCase{"10:16:30.10", 50, 59'600, false}),
                         test::PrintedName());

// The answer comes at 10:16:45, past the minute. The clock is looked at after an answer is judged,
// so the strike is still counted and shown.
TEST_F(BonusRoundTest, AnswerJudgedAfterTheTimeIsUpStillCounts) {
  answerAt(75'000, "x");
  bonusRound(rg.game);
  EXPECT_EQ(state().bonusStrikes, 1);
  EXPECT_EQ(rg.row(2, 65, 78), " STRIKES: X   ") << rg.picture();
}

// The three answers are wrong in different ways: one letter, nothing, and too long. The third
// error starts at 15,000 ms and lasts 500, so the falling tones begin at 15,500 and end at 17,300.
TEST_F(BonusRoundTest, ThreeStrikesEndTheRoundAtOnceWithTheFallingTones) {
  answerAt(5'000, "x");
  answerAt(10'000, "");
  answerAt(15'000, "toolong");
  bonusRound(rg.game);
  EXPECT_EQ(state().bonusStrikes, 3);
  EXPECT_EQ(state().bonusCorrect, 0);
  EXPECT_EQ(state().teams[2].score, 120);
  EXPECT_EQ(rg.row(2, 65, 78), " STRIKES: XXX ") << rg.picture();
  std::vector<ToneSpan> expected;
  for (uint64_t t : {5'000u, 10'000u, 15'000u}) {
    auto e = errorSpans(t);
    expected.insert(expected.end(), e.begin(), e.end());
  }
  auto fall = test::fallSpans(15'500);
  expected.insert(expected.end(), fall.begin(), fall.end());
  EXPECT_EQ(rg.sim.toneSpans(), expected);
  EXPECT_EQ(rg.sim.now(), 17'300u) << "the quick pacing ends silently with no pause";
  EXPECT_TRUE(rg.sim.silent());
}

// The same fixture with standard pacing, for the ending that quick pacing leaves out.
struct StandardBonusRoundTest : BonusRoundTest {
  StandardBonusRoundTest() : BonusRoundTest(PacingProfile::standard) {}
};

TEST_F(StandardBonusRoundTest, EndsWithTheRisingTonesAndAShortPause) {
  answerAt(5'000, "x");
  answerAt(10'000, "x");
  answerAt(15'000, "x");
  bonusRound(rg.game);
  auto spans = rg.sim.toneSpans();
  ASSERT_GE(spans.size(), 5u);
  // The last five spans are compared, as the error and falling tones come first. The rising tones
  // start at 17,300 ms, just where the falling ones stop, and a pause of 200 ms follows them.
  std::vector<ToneSpan> tail(spans.end() - 5, spans.end());
  EXPECT_EQ(tail, test::riseSpans(17'300));
  EXPECT_EQ(rg.sim.now(), 17'300u + test::kRiseMs + 200);
}

TEST_F(BonusRoundTest, ShortWordListGivesAnEmptyWordThatOnlyStrikes) {
  tf.write("WORDS", crlf({"crane", "least", "plumb"}));
  nextWord(3);
  nextWord(10);
  std::vector<std::string> shown;
  rg.sim.onIdle = [&](SimulatedPlatform& sim) {
    shown.push_back(lettersRow());
    sim.type(shown.size() == 1 ? "x\r" : "?????\r");
  };
  bonusRound(rg.game);
  // The third word has no scripted draws, so its letters are not checked and just the first two
  // are required.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], lettersOf("plumb"));
  EXPECT_EQ(shown[1], lettersOf("?????")) << "no letters to show";
  EXPECT_EQ(state().bonusStrikes, 3);
  EXPECT_EQ(state().bonusCorrect, 0);
}

// The error is caught here, not turned into an exit status, because its location is checked too.
// If nothing is thrown, the code stays 0 and the test fails.
TEST_F(BonusRoundTest, MissingWordListIsError2AfterTheIntro) {
  std::filesystem::remove(tf.path() / "WORDS");
  std::string location;
  int code = 0;
  try {
    bonusRound(rg.game);
  } catch (const RuntimeError& error) {
    code = error.code;
    location = error.location;
  }
  EXPECT_EQ(code, 2);
  EXPECT_NE(location.find("WORDS"), std::string::npos) << location;
  EXPECT_EQ(rg.sim.keysWaiting(), 0u) << "the intro took its Enter first";
  EXPECT_NE(rg.sim.frames.front().second.rowText(15).find("PRESS ENTER"), std::string::npos);
}

// The first answer is too short and becomes a strike without the file. The second has five letters
// and is not the word, so the dictionary is opened and error 2 stops the round before a second
// strike is counted.
TEST_F(BonusRoundTest, MissingDictionaryMattersOnlyForAWrongFiveLetterAnswer) {
  std::filesystem::remove(tf.path() / "dictiona");
  nextWord(1);
  nextWord(1);
  answerAt(1'000, "abc");  // not five characters: no dictionary search
  answerAt(2'000, "zzzzz");
  EXPECT_EQ(exitStatusOf([&] { bonusRound(rg.game); }), 2) << rg.picture();
  EXPECT_EQ(state().bonusStrikes, 1);
}

// Answers to a drawn word, with the dictionary above.
struct AnswerCase {
  const char* target;
  const char* typed;
  bool correct;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.target << " / " << c.typed; }

class BonusAnswers : public BonusRoundTest, public ::testing::WithParamInterface<AnswerCase> {};

// A second word follows the one under test, and its answer x at 10:16:40 is wrong and late, which
// ends the round. That adds one strike to every case: 1 in all after a correct answer, 2 after a
// wrong one.
TEST_P(BonusAnswers, AreJudgedAgainstTheWordOrAnotherOfItsLetters) {
  const AnswerCase& c = GetParam();
  tf.write("WORDS", crlf({c.target}));
  nextWord(1);
  answerAt(1'000, c.typed);
  answerAt(70'000, "x");  // after the time is up: the round ends on it
  bonusRound(rg.game);
  std::string picture = rg.picture();
  EXPECT_EQ(state().bonusCorrect, c.correct ? 1 : 0) << c.typed << "\n" << picture;
  EXPECT_EQ(state().bonusStrikes, c.correct ? 1 : 2) << c.typed;
  EXPECT_EQ(state().teams[2].score, c.correct ? 130 : 120);
  EXPECT_EQ(rg.row(20, 32, 46), c.correct ? " SCORE: 130    " : " SCORE: 120    ") << picture;
  // The correct box is checked for correct answers alone, since it is not drawn until there is
  // one.
  if (c.correct) {
    EXPECT_EQ(rg.row(2, 2, 15), " CORRECT: 1   ") << picture;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BonusAnswers,
    ::testing::Values(AnswerCase{"crane", "crane", true}, AnswerCase{"crane", "Crane", true},
                      AnswerCase{"crane", "CRANE", true}, AnswerCase{"crane", "cranes", false},
                      AnswerCase{"crane", "cran", false}, AnswerCase{"crane", "", false},
                      AnswerCase{"crane", " rane", false},
                      // Another word of the same letters counts when the dictionary has it.
                      AnswerCase{"least", "slate", true}, AnswerCase{"least", "SLATE", true},
                      AnswerCase{"least", "steal", false},  // not in the dictionary
                      AnswerCase{"least", "leash", false},  // in it, but only four pairs
                      // 2 + 1 + 1 + 1 pairs: exactly five.
                      AnswerCase{"abcde", "aabcd", true},
                      // A list line in upper case or with a leading blank can never be answered.
                      AnswerCase{"CRANE", "crane", false}, AnswerCase{" crane", "crane", false}),
    [](const auto& instance) {
      // GoogleTest accepts letters, digits and underscores in a case name and needs each name to
      // be unique. Other characters become underscores, and the index keeps the names apart: crane
      // with an empty answer is crane__5.
      std::string name = std::string(instance.param.target) + "_" + instance.param.typed;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name + "_" + std::to_string(instance.index);
    });

// The fourth answer comes at 10:16:50, when time is up. It still scores and then ends the round,
// so team 2 goes from 120 to 160.
TEST_F(BonusRoundTest, EveryCorrectAnswerAddsTenPoints) {
  tf.write("WORDS", crlf({"crane"}));
  for (int i = 0; i < 4; ++i) nextWord(1);
  answerAt(1'000, "crane");
  answerAt(2'000, "crane");
  answerAt(3'000, "crane");
  answerAt(80'000, "crane");
  bonusRound(rg.game);
  EXPECT_EQ(state().bonusCorrect, 4) << rg.picture();
  EXPECT_EQ(state().teams[2].score, 160);
  EXPECT_EQ(state().teams[1].score, 80);
  EXPECT_EQ(rg.row(2, 2, 15), " CORRECT: 4   ") << rg.picture();
  EXPECT_EQ(rg.row(20, 32, 46), " SCORE: 160    ");
  EXPECT_TRUE(rg.sim.toneSpans().empty()) << "a correct answer plays no tone";
}

struct TypedCase {
  const char* typed;
  const char* answer;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class ReadBonusAnswer : public ::testing::TestWithParam<TypedCase> {};

// The cases show 32 being added to characters that are not lower-case letters, not just to
// capitals: 1 (49) becomes Q (81) and a blank (32) becomes @ (64). Any length but five gives n.
TEST_P(ReadBonusAnswer, LowerCasesFiveCharactersAndTakesAnythingElseAsN) {
  RecordedGame rg;
  rg.sim.type(std::string(GetParam().typed) + "\r");
  EXPECT_EQ(readBonusAnswer(rg.game), GetParam().answer) << GetParam().typed;
  // The answer window is one row high, so the line end after Enter scrolls prompt and answer away,
  // and the row reads blank.
  EXPECT_EQ(rg.screen().window(), (Window{28, 12, 48, 12}));
  EXPECT_EQ(rg.row(12, 28, 48), std::string(21, ' ')) << "the line end scrolls the row";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBonusAnswer,
                         ::testing::Values(TypedCase{"crane", "crane"}, TypedCase{"CrAnE", "crane"},
                                           TypedCase{"cra1e", "craQe"}, TypedCase{"a b c", "a@b@c"},
                                           TypedCase{"cranes", "n"}, TypedCase{"cran", "n"},
                                           TypedCase{"", "n"}, TypedCase{"n", "n"}),
                         test::PrintedName());

TEST(ReadBonusAnswerPrompt, ShowsThePromptInTheLettersBox) {
  RecordedGame rg;
  // Two idle steps follow each other. The first sees the bare prompt and types ab without Enter,
  // so the reader goes idle again. The second sees the echo and then sends Enter. Two characters
  // are not five, so the result is n.
  rg.sim.onIdle = [&](SimulatedPlatform& sim) {
    EXPECT_EQ(rg.row(12, 28, 48), "UNSCRAMBLE>          ") << rg.picture();
    EXPECT_EQ(rg.cell(28, 12).attr.bg, 5);
    sim.type("ab");
    rg.sim.onIdle = [&](SimulatedPlatform& s2) {
      EXPECT_EQ(rg.row(12, 28, 48), "UNSCRAMBLE>ab        ") << rg.picture();
      s2.type("\r");
    };
  };
  EXPECT_EQ(readBonusAnswer(rg.game), "n");
}

}  // namespace
}  // namespace pf
