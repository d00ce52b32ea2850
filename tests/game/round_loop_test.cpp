// SPDX-License-Identifier: MIT
#include "game/round_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "game/end_of_round.h"
#include "game/flag_letter.h"
#include "game/round_fixture.h"

namespace pf::test {
namespace {

const char* kMenuBar =
    " # Pause      ? Instructions       $ Top Ten List        > End Round     *QUIT";

// Virtual time at which the intro's Enter (typed at 0) has been read and
// its pass has paused: the first deal starts here.
uint64_t introMs(bool standard) { return standard ? 1000 : 200; }

// Virtual pause time up to the end of deal k of a round-1 round, counted
// from the start of the round.
uint64_t dealEndMs(bool standard, int k) {
  if (standard) return introMs(true) + 6000ull * (k - 1);
  return introMs(false) + 1500ull * k - 5ull * k * (k + 1) / 2;
}

// The middle of deal k's pause.
uint64_t midPauseMs(bool standard, int k) {
  uint64_t pause = standard ? 6000 : 1500 - 5 * k;
  return dealEndMs(standard, k) - pause / 2;
}

// How long the end-of-round screens pause for this state, measured by
// running them on their own: the round tests rely on their effects only.
uint64_t endOfRoundPauseMs(bool standard, const GameState& from) {
  RoundGame eor(profileNamed(standard));
  GameState& s = eor.state();
  s.roundNumber = from.roundNumber;
  s.tenWordsFlag = from.tenWordsFlag;
  for (int t : {1, 2}) {
    s.teams[t].name = from.teams[t].name;
    s.teams[t].score = from.teams[t].score;
    s.teams[t].wordCount = from.teams[t].wordCount;
  }
  endOfRound(eor.game);
  return eor.sim.sleptMs();
}

// A round-1 game on the given pacing with level scores (so the end of the
// round sets the tie flag to "y"), the intro's Enter typed at once.
struct LoopGame : RoundGame {
  explicit LoopGame(bool isStandard) : RoundGame(profileNamed(isStandard)), standard(isStandard) {
    GameState& s = state();
    s.roundNumber = 1;
    s.teams[1].score = 50;
    s.teams[2].score = 50;
    s.tieFlag = Flag::no;
    sim.type("\r");
  }
  std::string count() const { return row(23, 39, 41); }
  // From now on, the pause time at every poll of the deal loop that finds
  // no key waiting (the deal loop leaves the menu bar current).
  const std::vector<uint64_t>& recordPolls() {
    sim.onIdle = [this](SimulatedPlatform& p) {
      if (screen().window() == Window{1, 25, 79, 25}) polls.push_back(p.sleptMs());
    };
    return polls;
  }
  bool standard;
  std::vector<uint64_t> polls;
};

std::string sorted(std::string_view text) {
  std::string s(text);
  std::sort(s.begin(), s.end());
  return s;
}

class RoundLoop : public ::testing::TestWithParam<bool> {};

TEST_P(RoundLoop, WithoutKeysDealsEveryLetterAndEndsThroughTheNineRow) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  const std::vector<uint64_t>& polls = lg.recordPolls();

  playRound(lg.game);

  // One poll after each deal, and the one that finds no command.
  ASSERT_EQ(polls.size(), 101u);
  for (int k = 1; k <= 100; ++k) ASSERT_EQ(polls[k - 1], dealEndMs(GetParam(), k)) << "deal " << k;
  EXPECT_EQ(polls[100], dealEndMs(GetParam(), 100));
  EXPECT_EQ(s.board.size(), 100u);
  EXPECT_EQ(sorted(s.board.view()), sorted(LetterDistribution)) << "every letter once";
  EXPECT_TRUE(s.letterPool.empty());
  EXPECT_EQ(lg.count(), "1  ") << "the count drawn before the last deal\n" << lg.picture();
  EXPECT_EQ(s.commandKey, '9');
  EXPECT_EQ(s.dealCounter, 500);
  EXPECT_EQ(s.tieFlag, Flag::yes) << "the end-of-round screens ran";
  EXPECT_EQ(s.quitFlag, Flag::no);
  EXPECT_NE(lg.row(2, 21, 60).find("NO MORE LETTERS"), std::string::npos) << lg.picture();
}

TEST_P(RoundLoop, KeyTypedDuringAPauseIsActedOnWhenThePassEnds) {
  for (int k : {2, 7, 60}) {
    LoopGame lg(GetParam());
    GameState& s = lg.state();
    lg.sim.typeAt(midPauseMs(GetParam(), k), "*");

    playRound(lg.game);

    SCOPED_TRACE("deal " + std::to_string(k));
    EXPECT_EQ(s.board.size(), static_cast<size_t>(k));
    EXPECT_EQ(s.letterPool.size(), 100u - k);
    EXPECT_EQ(lg.sim.sleptMs(), dealEndMs(GetParam(), k));
    EXPECT_EQ(s.dealCounter, 5 * k);
    EXPECT_EQ(s.commandKey, '*');
    EXPECT_EQ(s.quitFlag, Flag::yes);
    EXPECT_EQ(s.tieFlag, Flag::no) << "no end-of-round screens after the quit command";
    EXPECT_EQ(s.playAgain, Flag::no);
    EXPECT_EQ(lg.row(25, 1, 78), kMenuBar) << lg.picture();
  }
}

// The program halted in the middle of a deal's pause, stopped by Ctrl-Z until
// fg or waiting for a larger window: the deals go on at their own pace
// afterwards, later by the halt and no more, without a burst of letters.
TEST_P(RoundLoop, AHaltWhileDealingPutsOffTheDealsWithoutABurst) {
  const int halted = 5;
  const uint64_t haltMs = 30000;
  LoopGame lg(GetParam());
  lg.sim.haltAt(midPauseMs(GetParam(), halted), haltMs);
  std::vector<uint64_t> polls;
  lg.sim.onIdle = [&](SimulatedPlatform& sim) {
    if (lg.screen().window() != Window{1, 25, 79, 25}) return;
    polls.push_back(sim.now());
    if (polls.size() == 12) sim.type("*");
  };

  playRound(lg.game);

  ASSERT_EQ(polls.size(), 12u);
  for (int k = 1; k <= 12; ++k)
    EXPECT_EQ(polls[k - 1], dealEndMs(GetParam(), k) + (k >= halted ? haltMs : 0)) << "deal " << k;
}

TEST_P(RoundLoop, EveryDealRedrawsTheCountTheBoardAndTheMenuBar) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  lg.sim.queueRandom({0, 0, 0, 0});  // A, A, A, A
  int polls = 0;
  lg.sim.onIdle = [&](SimulatedPlatform& sim) {
    if (lg.screen().window() != Window{1, 25, 79, 25}) return;
    ++polls;
    // After deal n: the count drawn before it, n letters, the menu bar.
    std::string shown = std::to_string(101 - polls);
    ASSERT_EQ(lg.count(), shown + std::string(3 - shown.size(), ' ')) << lg.picture();
    ASSERT_EQ(s.board.size(), static_cast<size_t>(polls));
    for (int i = 1; i <= polls; ++i) {
      CellPos p = boardCellPos(i);
      ASSERT_EQ(lg.cell(p.x, p.y).ch, 'A') << lg.picture();
      bool cyan = GetParam() && polls == 1;
      ASSERT_EQ(colours(lg.cell(p.x, p.y)), colours(15, cyan ? 3 : 6)) << "cell " << i;
    }
    ASSERT_EQ(lg.row(25, 1, 78), kMenuBar);
    ASSERT_EQ(lg.row(2, 21, 60), " PUSH YOUR BUTTON IF YOU FIND A PENTO:  ");
    ASSERT_EQ(lg.row(3, 21, 60), " <'A' or '1'                'L' or '0'> ");
    if (polls == 4) sim.type("*");
  };

  playRound(lg.game);

  EXPECT_EQ(polls, 4);
  EXPECT_EQ(s.board.view(), "AAAA");
}

TEST_P(RoundLoop, QuickPacingPausesAfterEachDealByTheDealCounter) {
  LoopGame lg(GetParam());
  std::vector<uint64_t> ends;
  lg.sim.onIdle = [&](SimulatedPlatform& sim) {
    if (lg.screen().window() != Window{1, 25, 79, 25}) return;
    ends.push_back(lg.sim.sleptMs());
    if (ends.size() == 3) sim.type("*");
  };

  playRound(lg.game);

  if (GetParam()) {
    EXPECT_EQ(ends, (std::vector<uint64_t>{1000, 7000, 13000}));
  } else {
    EXPECT_EQ(ends,
              (std::vector<uint64_t>{200 + 1495, 200 + 1495 + 1490, 200 + 1495 + 1490 + 1485}));
  }
}

TEST_P(RoundLoop, KeyDuringTheLastDealIsHandledFirstAndTheExtraPassTakesNoLetter) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  lg.sim.typeAt(midPauseMs(GetParam(), 100), "x");
  const std::vector<uint64_t>& polls = lg.recordPolls();

  playRound(lg.game);

  EXPECT_EQ(s.board.size(), 100u);
  EXPECT_EQ(sorted(s.board.view()), sorted(LetterDistribution)) << "no letter repeated";
  EXPECT_EQ(s.dealCounter, 505) << "one extra pass";
  EXPECT_EQ(lg.count(), "0  ") << lg.picture();
  EXPECT_EQ(s.commandKey, '9');
  EXPECT_EQ(s.tieFlag, Flag::yes);
  // Polls find no key only after the key has been read: after the extra
  // pass, which still makes its pause, and then for the command.
  uint64_t afterExtraPass = dealEndMs(GetParam(), 100) + (GetParam() ? 6000 : 1500 - 505);
  EXPECT_EQ(polls, (std::vector<uint64_t>{afterExtraPass, afterExtraPass}));
}

TEST_P(RoundLoop, AnotherKeyWaitingAfterTheExtraPassIsActedOnBeforeTheRoundEnds) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  lg.sim.typeAt(midPauseMs(GetParam(), 100), "x*");

  playRound(lg.game);

  EXPECT_EQ(s.board.size(), 100u);
  EXPECT_EQ(s.dealCounter, 505);
  EXPECT_EQ(s.commandKey, '*');
  EXPECT_EQ(s.quitFlag, Flag::yes);
  EXPECT_EQ(s.tieFlag, Flag::no);
}

TEST_P(RoundLoop, EndCommandsEndTheRoundThroughTheEndOfRoundScreens) {
  struct Case {
    const char* label;
    char key;  // typed, or 0 for a key without a character
    int scan;  // its scan code
    int atDeal;
    size_t dealt;
    char command;
    const char* banner;  // what the banner strip's first row is left holding
  };
  const std::string empty(40, ' ');
  const std::string notice = "            NO MORE LETTERS             ";
  // A function key's 0 is an unlisted key, so one more deal follows before
  // its scan code is read; 62 is the character ">".
  for (Case c : {Case{"end round", '>', 0, 5, 5, '>', empty.c_str()},
                 Case{"nine", '9', 0, 4, 4, '9', notice.c_str()},
                 Case{"F4", 0, 62, 5, 6, '>', empty.c_str()}}) {
    LoopGame lg(GetParam());
    GameState& s = lg.state();
    if (c.key == 0)
      lg.sim.pressScanAt(midPauseMs(GetParam(), c.atDeal), static_cast<uint8_t>(c.scan));
    else
      lg.sim.typeAt(midPauseMs(GetParam(), c.atDeal), std::string(1, c.key));

    playRound(lg.game);

    SCOPED_TRACE(c.label);
    EXPECT_EQ(s.board.size(), c.dealt);
    EXPECT_EQ(s.commandKey, c.command);
    EXPECT_EQ(s.tieFlag, Flag::yes) << "the end-of-round screens ran";
    EXPECT_EQ(s.quitFlag, Flag::no);
    EXPECT_EQ(lg.row(2, 21, 60), c.banner) << lg.picture();
    EXPECT_EQ(lg.sim.sleptMs(),
              dealEndMs(GetParam(), static_cast<int>(c.dealt)) + endOfRoundPauseMs(GetParam(), s));
  }
}

TEST_P(RoundLoop, UnlistedKeysResumeDealing) {
  for (std::string key : {"b", "z", "Q", "2", "\r", " ", "\x1b"}) {
    LoopGame lg(GetParam());
    GameState& s = lg.state();
    lg.sim.typeAt(midPauseMs(GetParam(), 3), key);
    lg.sim.typeAt(midPauseMs(GetParam(), 6), "*");

    playRound(lg.game);

    SCOPED_TRACE("key " + std::to_string(static_cast<int>(key[0])));
    EXPECT_EQ(s.board.size(), 6u);
    EXPECT_EQ(s.commandKey, '*');
    EXPECT_EQ(lg.sim.sleptMs(), dealEndMs(GetParam(), 6));
  }
}

TEST_P(RoundLoop, FunctionKeyWithAnUnlistedScanCodeResumesDealingTwice) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  lg.sim.pressScanAt(midPauseMs(GetParam(), 3), 59);  // F1: ";"
  lg.sim.typeAt(midPauseMs(GetParam(), 8), "*");

  playRound(lg.game);

  EXPECT_EQ(s.board.size(), 8u);
  EXPECT_EQ(s.commandKey, '*');
}

TEST_P(RoundLoop, DealingStopsWhenATeamReachesTenWords) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  int polls = 0;
  lg.sim.onIdle = [&](SimulatedPlatform&) {
    if (lg.screen().window() != Window{1, 25, 79, 25}) return;
    if (++polls == 3) s.teams[2].wordCount = 10;
  };

  playRound(lg.game);

  EXPECT_EQ(s.board.size(), 3u) << "the test after the third pass sees the ten words";
  EXPECT_EQ(s.commandKey, '9');
  EXPECT_EQ(s.tieFlag, Flag::yes);
}

TEST_P(RoundLoop, PauseCommandDealsNothingAndTheBoardIsDrawnAgainAfterIt) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  lg.sim.typeAt(midPauseMs(GetParam(), 3), "#");
  lg.sim.queueRandom({99, 98, 97, 0});  // Z, Y, Y, A
  int phase = 0;
  uint64_t sleptBeforeEnter = 0;
  lg.sim.onIdle = [&](SimulatedPlatform& sim) {
    if (phase == 0) {
      // Waiting for Enter in the pause.
      ++phase;
      EXPECT_EQ(lg.row(2, 21, 60), "        PRESS ENTER TO CONTINUTE        ") << lg.picture();
      EXPECT_EQ(lg.row(3, 21, 60), "               * paused *               ");
      expectBackground(lg, 1, 25, 79, 25, 1);
      EXPECT_EQ(s.board.view(), "ZYY");
      EXPECT_EQ(s.letterPool.size(), 97u);
      EXPECT_EQ(s.dealCounter, 15);
      sleptBeforeEnter = lg.sim.sleptMs();
      // Scribble over the board: the next deal must draw it all again.
      for (int x = 30; x <= 50; ++x) lg.console.screen().cell(x, 8) = Cell{'#', {}};
      sim.advance(30000);
      sim.type("\r");
    } else if (phase == 1) {
      // The first poll after the next deal.
      ++phase;
      EXPECT_EQ(s.dealCounter, 20);
      EXPECT_EQ(lg.count(), "97 ");
      EXPECT_EQ(lg.row(8, 30, 50), "Z Y Y A              ") << lg.picture();
      for (int i = 1; i <= 4; ++i) {
        CellPos p = boardCellPos(i);
        EXPECT_EQ(colours(lg.cell(p.x, p.y)), colours(15, 6)) << "cell " << i;
        EXPECT_EQ(colours(lg.cell(p.x + 1, p.y)), colours(i < 4 || !GetParam() ? 3 : 15, 3));
      }
      EXPECT_EQ(lg.row(25, 1, 78), kMenuBar);
      sim.type("*");
    }
  };

  playRound(lg.game);

  EXPECT_EQ(phase, 2);
  EXPECT_EQ(sleptBeforeEnter, dealEndMs(GetParam(), 3)) << "the pause itself deals nothing";
  uint64_t fourthPause = GetParam() ? 6000 : 1500 - 20;
  EXPECT_EQ(lg.sim.sleptMs(), dealEndMs(GetParam(), 3) + fourthPause);
  EXPECT_EQ(s.board.view(), "ZYYA");
}

// Plays a round with the keys typed at the polls after given deals; every
// other wait of the round (the intro, screens of other commands) is given
// Enter.
struct DrivenRound {
  explicit DrivenRound(LoopGame& game) : lg(game) {
    lg.sim.onIdle = [this](SimulatedPlatform& sim) {
      if (this->lg.screen().window() == Window{1, 25, 79, 25}) {
        ++polls;
        auto it = keysAfterPoll.find(polls);
        if (it != keysAfterPoll.end()) sim.type(it->second);
      } else {
        if (onWait) onWait();
        sim.type("\r");
      }
    };
  }
  LoopGame& lg;
  int polls = 0;
  std::map<int, std::string> keysAfterPoll;
  std::function<void()> onWait;
};

TEST_P(RoundLoop, InstructionsCommandRebuildsTheRoundScreenAndDealingResumes) {
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  DrivenRound round(lg);
  round.keysAfterPoll = {{3, "?"}, {5, "*"}};
  bool continueShown = false;
  round.onWait = [&] {
    if (lg.row(2, 21, 60).starts_with("     press ENTER to continue ROUND ")) {
      continueShown = true;
      EXPECT_EQ(s.dealCounter, 15);
      EXPECT_EQ(lg.count(), "97 ") << "the pool as it stands" << lg.picture();
    }
  };

  playRound(lg.game);

  EXPECT_TRUE(continueShown);
  EXPECT_EQ(s.board.size(), 5u);
  EXPECT_EQ(s.dealCounter, 25);
  EXPECT_EQ(s.commandKey, '*');
}

TEST_P(RoundLoop, TopTenCommandNamesTheFileTpAndRebuildsTheRoundScreen) {
  TempFolder folder;
  std::string table;
  for (int i = 1; i <= 10; ++i)
    table += crlf({"TEAM" + std::to_string(i), std::to_string(200 - i)});
  folder.write("TP", table);
  // Under its lower-case name a table of its own: the command names the
  // file "tp", but with both names present every name of the file picks
  // the first in byte order, "TP", so it shows the table the end of a game
  // writes and leaves "tp" alone.
  const std::string lower = crlf({"LOWER", "7"});
  folder.write("tp", lower);
  LoopGame lg(GetParam());
  GameState& s = lg.state();
  DrivenRound round(lg);
  round.keysAfterPoll = {{2, "$"}, {4, "*"}};
  bool continueShown = false;
  std::string shownFirst;
  round.onWait = [&] {
    if (lg.row(8, 25, 45).starts_with(" NAME")) shownFirst = lg.row(10, 25, 45);
    if (lg.row(2, 21, 60).starts_with("     press ENTER to continue ROUND ")) {
      continueShown = true;
      EXPECT_EQ(shownFirst.substr(0, 14), " TEAM1     199") << "the table of \"TP\"";
      EXPECT_EQ(lg.row(5, 2, 12), " ALPHA     ") << lg.picture();
      EXPECT_EQ(lg.row(5, 67, 77), " BRAVO     ");
    }
  };

  playRound(lg.game);

  EXPECT_TRUE(continueShown);
  EXPECT_EQ(s.board.size(), 4u);
  EXPECT_EQ(s.commandKey, '*');
  EXPECT_EQ(folder.read("TP"), table) << "the table is only shown";
  EXPECT_EQ(folder.read("tp"), lower);
}

TEST_P(RoundLoop, TeamKeysStartAClaimAndDealingResumes) {
  for (std::string key : {"a", "A", "1", "l", "L", "0"}) {
    LoopGame lg(GetParam());
    GameState& s = lg.state();
    DrivenRound round(lg);
    round.keysAfterPoll = {{2, key}, {4, "*"}};

    playRound(lg.game);

    SCOPED_TRACE("key " + key);
    EXPECT_EQ(round.polls, 4);
    EXPECT_EQ(s.commandKey, '*');
    EXPECT_EQ(s.teams[1].wordCount + s.teams[2].wordCount, 0) << "an empty word is no word";
  }
}

TEST_P(RoundLoop, AcceptedClaimEndsTheRoundAtTheTenthWordAndOtherwiseDealingResumes) {
  TempFolder folder;
  folder.write("dictiona", crlf({"crane"}));
  for (int16_t before : {9, 3}) {
    LoopGame lg(GetParam());
    GameState& s = lg.state();
    s.tieFlag = Flag::yes;  // set anew by the end of the round or the quit command
    DrivenRound round(lg);
    round.keysAfterPoll = {{3, "lCRANE\r"}, {4, "*"}};
    lg.sim.onIdle = [&, inner = lg.sim.onIdle](SimulatedPlatform& sim) {
      if (round.polls == 2 && lg.screen().window() == Window{1, 25, 79, 25}) {
        s.teams[2].wordCount = before;
        s.board = "CRANE";
      }
      inner(sim);
    };

    playRound(lg.game);

    SCOPED_TRACE("words before the claim: " + std::to_string(before));
    EXPECT_EQ(s.teams[2].wordCount, before + 1);
    EXPECT_EQ(s.teams[2].foundWords[before + 1].view(), "CRANE");
    if (before == 9) {
      EXPECT_EQ(s.tenWordsFlag, Flag::yes);
      EXPECT_EQ(s.commandKey, 'L');
      EXPECT_EQ(s.board.view(), "     ") << "no letter is dealt after the tenth word";
      EXPECT_EQ(s.tieFlag, Flag::no) << "the end-of-round screens compared the scores";
      EXPECT_EQ(round.polls, 3);
    } else {
      EXPECT_EQ(s.tenWordsFlag, Flag::no);
      EXPECT_EQ(s.commandKey, '*');
      EXPECT_EQ(s.board.size(), 5u) << "the next deal fills the first blank cell";
      EXPECT_NE(s.board[0], ' ');
      EXPECT_EQ(s.board.view().substr(1), "    ");
      EXPECT_EQ(round.polls, 4);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, RoundLoop, ::testing::Bool(), profileName);

TEST(RoundLoopFold, TeamKeysFoldAndEveryOtherKeyStays) {
  struct Case {
    int key;
    char command;
  };
  for (Case c : {Case{'a', 'A'}, Case{'A', 'A'}, Case{'1', 'A'}, Case{'l', 'L'}, Case{'L', 'L'},
                 Case{'0', 'L'}, Case{'b', 'b'}, Case{'k', 'k'}, Case{'2', '2'}, Case{'9', '9'},
                 Case{0, 0}, Case{62, '>'}, Case{'#', '#'}, Case{'$', '$'}})
    EXPECT_EQ(foldCommandKey(c.key), c.command) << "key " << c.key;
}

TEST(MenuBar, CommandCharactersRedOnLightGreyWordsBlackColumnEightyUntouched) {
  RoundGame sg;
  sg.console.setBackground(1);
  sg.console.clearWindow();
  sg.console.screen().cell(80, 25) = Cell{'X', {}};

  drawMenuBar(sg.game);

  EXPECT_EQ(sg.row(25, 1, 79), std::string(kMenuBar) + " ") << sg.picture();
  // The red pieces are " #", " ?", "$", ">" and "*"; everything else written
  // is black.
  for (int x = 1; x <= 78; ++x) {
    bool red = x == 1 || x == 2 || x == 14 || x == 15 || x == 36 || x == 58 || x == 74;
    EXPECT_EQ(colours(sg.cell(x, 25)), colours(red ? 4 : 0, 7)) << "column " << x;
  }
  EXPECT_EQ(sg.cell(79, 25).attr.fg, 8) << "the cleared rest of the bar";
  EXPECT_EQ(sg.cell(80, 25).ch, 'X');
  EXPECT_EQ(sg.screen().window(), (Window{1, 25, 79, 25}));
  EXPECT_EQ(sg.screen().cursorColumn(), 79);
  EXPECT_EQ(sg.screen().attribute().fg, 0);
  EXPECT_EQ(sg.screen().attribute().bg, 7);
}

}  // namespace
}  // namespace pf::test
