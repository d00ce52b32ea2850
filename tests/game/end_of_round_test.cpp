// SPDX-License-Identifier: MIT
#include "game/end_of_round.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/kit.h"
#include "game/flag_letter.h"
#include "game/recorded_game.h"

namespace pf {
namespace {

using test::RecordedGame;

// Runs of tones written as letters: R a rising run, F a falling run, played
// one after another from t0.
std::vector<ToneSpan> tonesFrom(uint64_t t0, std::string_view runs) {
  std::vector<ToneSpan> spans;
  for (char run : runs) {
    auto next = run == 'R' ? test::riseSpans(t0) : test::fallSpans(t0);
    spans.insert(spans.end(), next.begin(), next.end());
    t0 += run == 'R' ? test::kRiseMs : test::kFallMs;
  }
  return spans;
}

struct EndCase {
  const char* name;
  const PacingProfile* pacing;
  int round;
  int score1, score2;
  int words1, words2;
  Flag tenWords;
  // expected
  Flag tie;
  int final1, final2;
  int bonusTeam;         // 0: no bonus notice
  const char* factor;    // "DOUBLED", "TRIPLED" or nullptr
  const char* fanfare;   // tone runs after the bonus notice, from time 0
  const char* announce;  // rising runs before the bonus-round announcement
  uint64_t endShownAt;   // when the end-of-round notice appears
  uint64_t announceAt;   // when the announcement's tones start
  uint64_t totalMs;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const PacingProfile* const standard = &PacingProfile::standard;
const PacingProfile* const quick = &PacingProfile::quick;

using enum Flag;

const EndCase kCases[] = {
    // Round 1 ends with the pool used up: 1000 + 9000 + 1000 ms, or 1000 + 3500.
    {"Round1PoolUsedUpStandard", standard, 1, 40, 25, 3, 2, no, no, 40, 25, 0, "DOUBLED", "", "",
     1000, 0, 11000},
    {"Round1PoolUsedUpQuick", quick, 1, 40, 25, 3, 2, no, no, 40, 25, 0, "DOUBLED", "", "", 1000, 0,
     4500},
    // Team 2 finds its tenth word in round 2: 20 points.
    {"Round2Team2TenthStandard", standard, 2, 50, 70, 4, 10, yes, no, 50, 90, 2, "TRIPLED",
     "RFFRFF", "", 21200, 0, 31200},
    {"Round2Team2TenthQuick", quick, 2, 50, 70, 4, 10, yes, no, 50, 90, 2, "TRIPLED", "RFF", "",
     6100, 0, 9600},
    // Level on entry, the bonus separates them: still a tie, no announcement.
    {"Round3LevelThenSeparatedStandard", standard, 3, 60, 60, 10, 7, yes, yes, 90, 60, 1, nullptr,
     "RFFRFF", "", 21200, 0, 22200},
    {"Round3LevelThenSeparatedQuick", quick, 3, 60, 60, 10, 7, yes, yes, 90, 60, 1, nullptr, "RFF",
     "", 6100, 0, 9600},
    // Apart on entry, the bonus levels them: no tie, the announcement.
    {"Round3ApartThenLevelStandard", standard, 3, 90, 60, 6, 10, yes, no, 90, 90, 2, nullptr,
     "RFFRFF", "RRR", 21200, 22200, 36700},
    {"Round3ApartThenLevelQuick", quick, 3, 90, 60, 6, 10, yes, no, 90, 90, 2, nullptr, "RFF", "R",
     6100, 9600, 21100},
    // A tie-breaker ended by the end-round command.
    {"TieBreakerEndRoundStandard", standard, 3, 75, 80, 2, 4, no, no, 75, 80, 0, nullptr, "", "RRR",
     1000, 2000, 16500},
    {"TieBreakerEndRoundQuick", quick, 3, 75, 80, 2, 4, no, no, 75, 80, 0, nullptr, "", "R", 1000,
     4500, 16000},
    // A tie-breaker's ten-word bonus (30 points) levels the scores.
    {"TieBreakerBonusLevelsQuick", quick, 3, 50, 80, 10, 3, yes, no, 80, 80, 1, nullptr, "RFF", "R",
     6100, 9600, 21100},
};

class EndOfRound : public ::testing::TestWithParam<EndCase> {
 protected:
  void SetUp() override {
    const EndCase& c = GetParam();
    GameState& s = rg.game.state;
    s.roundNumber = static_cast<int16_t>(c.round);
    s.teams[1] =
        Team{{}, static_cast<int16_t>(c.words1), "LEFTSIDE", static_cast<int16_t>(c.score1)};
    s.teams[2] = Team{{}, static_cast<int16_t>(c.words2), "Bravo", static_cast<int16_t>(c.score2)};
    s.tenWordsFlag = c.tenWords;
    s.tieFlag = flagOf(c.tie == Flag::no);  // the flag is rewritten either way
    // A round screen with its menu bar, which the end of the round clears.
    resetScreen(rg.console);
    rg.console.setWindow(1, 25, 80, 25);
    rg.console.setBackground(7);
    rg.console.clearWindow();
    rg.console.writeText(" # Pause");
    endOfRound(rg.game);
  }

  // Text of centre-box row r (screen row 7 + r, columns 30-50) at a time.
  std::string boxRow(const Screen& screen, int r) const { return screen.rowText(7 + r, 30, 50); }
  static std::string padded(std::string text) {
    text.resize(21, ' ');
    return text;
  }

  RecordedGame rg{*GetParam().pacing};
};

TEST_P(EndOfRound, SetsTheTieFlagFromTheScoresBeforeTheBonus) {
  const EndCase& c = GetParam();
  const GameState& s = rg.game.state;
  EXPECT_EQ(s.tieFlag, c.tie);
  EXPECT_EQ(s.teams[1].score, c.final1);
  EXPECT_EQ(s.teams[2].score, c.final2);
  EXPECT_EQ(s.tenWordsFlag, c.tenWords);
}

TEST_P(EndOfRound, TakesItsPausesAndTonesOnTheVirtualClock) {
  const EndCase& c = GetParam();
  EXPECT_EQ(rg.sim.now(), c.totalMs);
  EXPECT_EQ(rg.sim.sleptMs(), c.totalMs);
  std::vector<ToneSpan> expected = tonesFrom(0, c.fanfare);
  auto rises = tonesFrom(c.announceAt, c.announce);
  expected.insert(expected.end(), rises.begin(), rises.end());
  EXPECT_EQ(rg.sim.toneSpans(), expected);
  EXPECT_TRUE(rg.sim.silent());
  EXPECT_EQ(rg.sim.firstShown(11, "END OF ROUND"), static_cast<int64_t>(c.endShownAt))
      << rg.picture();
}

TEST_P(EndOfRound, ShowsTheBonusNoticeDuringTheFanfare) {
  const EndCase& c = GetParam();
  if (c.bonusTeam == 0) {
    for (const auto& [at, frame] : rg.sim.frames)
      ASSERT_EQ(frame.rowText(12).find("BONUS FOR"), std::string::npos) << frame.picture();
    return;
  }
  const Screen& shown = rg.sim.frameAt(c.endShownAt - 1);
  const char* name = c.bonusTeam == 1 ? "LEFTSIDE" : "Bravo";
  for (int r : {1, 2, 3, 4, 6, 8}) EXPECT_EQ(boxRow(shown, r), padded("")) << shown.picture();
  EXPECT_EQ(boxRow(shown, 5), padded(std::string(" BONUS FOR ") + name + ":")) << shown.picture();
  EXPECT_EQ(boxRow(shown, 7), padded("       " + std::to_string(10 * c.round) + " POINTS"))
      << shown.picture();
  const Cell& letter = shown.cell(31, 12);
  EXPECT_EQ(letter.attr.fg, 5);
  EXPECT_TRUE(letter.attr.blink);
  EXPECT_EQ(letter.attr.bg, 3);
  // It is already up when the fanfare starts.
  EXPECT_EQ(rg.sim.firstShown(12, "BONUS FOR"), 0);
}

TEST_P(EndOfRound, LeavesTheLastNoticeInTheCentreBox) {
  const EndCase& c = GetParam();
  std::string picture = rg.picture();
  EXPECT_EQ(rg.screen().window(), (Window{30, 8, 50, 17}));
  for (int r : {1, 2, 3, 5, 9, 10}) EXPECT_EQ(boxRow(rg.screen(), r), padded("")) << picture;
  EXPECT_EQ(boxRow(rg.screen(), 4), padded("   END OF ROUND " + std::to_string(c.round)))
      << picture;
  EXPECT_EQ(rg.cell(33, 11).attr.fg, 6);
  EXPECT_FALSE(rg.cell(33, 11).attr.blink);
  EXPECT_EQ(rg.cell(33, 11).attr.bg, 3);
  if (c.factor != nullptr) {
    EXPECT_EQ(boxRow(rg.screen(), 6), padded("     POINT VALUE ")) << picture;
    EXPECT_EQ(boxRow(rg.screen(), 7), padded(std::string("       ") + c.factor)) << picture;
    EXPECT_EQ(boxRow(rg.screen(), 8),
              padded("     FOR ROUND " + std::to_string(c.round + 1) + "..."))
        << picture;
    EXPECT_EQ(rg.cell(35, 13).attr.fg, 5);
    EXPECT_EQ(rg.cell(37, 14).attr.fg, 1);
    EXPECT_EQ(rg.cell(35, 15).attr.fg, 5);
  } else if (*c.announce != '\0') {
    EXPECT_EQ(boxRow(rg.screen(), 6), padded("    GET READY FOR ")) << picture;
    EXPECT_EQ(boxRow(rg.screen(), 7), padded("  THE BONUS ROUND !")) << picture;
    EXPECT_EQ(boxRow(rg.screen(), 8), padded("")) << picture;
    EXPECT_EQ(rg.cell(34, 13).attr.fg, 4);
    EXPECT_EQ(rg.cell(32, 14).attr.fg, 4);
    // The rising tones come before the announcement is shown.
    EXPECT_EQ(rg.sim.firstShown(13, "GET READY"), static_cast<int64_t>(c.totalMs - 10000))
        << picture;
  } else {
    for (int r : {6, 7, 8}) EXPECT_EQ(boxRow(rg.screen(), r), padded("")) << picture;
  }
}

TEST_P(EndOfRound, ClearsTheMenuBarButNotItsLastColumn) {
  EXPECT_EQ(rg.row(25, 1, 79), std::string(79, ' ')) << rg.picture();
  EXPECT_EQ(rg.cell(1, 25).attr.bg, 1);
  EXPECT_EQ(rg.cell(80, 25).attr.bg, 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndOfRound, ::testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace pf
