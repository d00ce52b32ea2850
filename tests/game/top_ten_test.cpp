// SPDX-License-Identifier: MIT
#include "game/top_ten.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/kit.h"
#include "fault/file_helpers.h"
#include "files/rewrite_lock.h"
#include "game/open_files.h"
#include "game/recorded_game.h"
#include "support/ordinary_user.h"
#include "support/real_time_pauses.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::exitStatusOf;
using test::RecordedGame;
using test::TempFolder;

// Checks how the winning team is entered in the top-ten file, how the table is shown and what
// happens to the file on errors. An entry is a name line followed by a score line. A test writes a
// table to a temporary folder, names a winner, calls the game and compares the file byte for byte
// with an expected table built by the helpers. Showing the table waits for Enter, so its key must
// be queued before the call, and the rows are then read from the recorded frames, since Enter
// blanks them. Entering alone needs no key.
struct Entry {
  std::string name;
  int score;
};

// Two CR LF lines per entry and nothing else, so {"ACES", 300} becomes "ACES\r\n300\r\n". Expected
// files built here also pin down the line ends.
std::string tableFile(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) out += e.name + "\r\n" + std::to_string(e.score) + "\r\n";
  return out;
}

// Sorted best first. BEES and CATS share 250 so that a tie shows whether a new entry goes above or
// below its equals.
const std::vector<Entry> kTable = {{"ACES", 300},  {"BEES", 250},  {"CATS", 250}, {"DOGS", 200},
                                   {"EELS", 180},  {"FOXES", 150}, {"GNUS", 120}, {"HAWKS", 100},
                                   {"IBEXES", 90}, {"JAYS", 80}};

// Takes the table by value, so kTable stays unchanged. The place counts from 1: place 10 inserts
// before the old tenth entry, which becomes the eleventh and is cut off by resize.
std::vector<Entry> withEntryAt(std::vector<Entry> table, int place, Entry entry) {
  table.insert(table.begin() + (place - 1), entry);
  table.resize(10);
  return table;
}

struct TopTenTest : ::testing::Test {
  explicit TopTenTest(const PacingProfile& pacing = PacingProfile::quick) : rg(pacing) {}

  // 3 - team gives the other team, 1 for 2 and 2 for 1. It gets its own name and score so that
  // entering the wrong team would show in the file.
  void winner(int team, const std::string& name, int score) {
    GameState& s = rg.game.state;
    s.winningTeam = static_cast<int16_t>(team);
    s.teams[team].name = name;
    s.teams[team].score = static_cast<int16_t>(score);
    s.teams[3 - team].name = "OTHERS";
    s.teams[3 - team].score = -1;
  }
  // Rows 3 to 12 of the table's cyan area: the ten entries.
  std::vector<std::string> shownEntries(const Screen& screen) const {
    std::vector<std::string> rows;
    // The cyan area starts at screen row 8 and its first two rows are the headings, so the entries
    // stand on rows 10 to 19.
    for (int y = 10; y <= 19; ++y) rows.push_back(screen.rowText(y, 25, 45));
    return rows;
  }
  // A blank, the name filled up to 11 characters, then the score, which therefore starts in screen
  // column 36. The rest is blank up to the 21 columns of the area.
  static std::string entryRow(const std::string& name, int score) {
    std::string row = " " + name;
    row.resize(11, ' ');
    row += std::to_string(score);
    row.resize(21, ' ');
    return row;
  }
  // The screen shown while the table waited for its Enter.
  const Screen& waitingFrame() const {
    // Takes the first frame with the table heading. If there is none, the current screen is
    // returned and the caller's comparison fails with a picture to look at.
    for (const auto& [at, screen] : rg.sim.frames)
      if (isTableFrame(screen)) return screen;
    return rg.screen();
  }
  // The same for the table shown last.
  const Screen& lastWaitingFrame() const {
    // Searches from the end, for tests in which the table is shown more than once and the earlier
    // frames are still recorded.
    for (auto frame = rg.sim.frames.rbegin(); frame != rg.sim.frames.rend(); ++frame)
      if (isTableFrame(frame->second)) return frame->second;
    return rg.screen();
  }
  // The heading is on the screen only until Enter blanks the area, so frames from after the wait
  // do not match.
  static bool isTableFrame(const Screen& screen) {
    return screen.rowText(8, 25, 45).find("NAME") != std::string::npos;
  }

  // Declared before rg, so the folder is set up before the game is built and outlives it.
  TempFolder tf;
  RecordedGame rg;
};

struct PlaceCase {
  const char* name;
  int score;
  int place;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class TopTenPlaces : public TopTenTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(TopTenPlaces, EntersAboveTheFirstEntryItReachesAndDropsTheOldTenth) {
  const PlaceCase& c = GetParam();
  tf.write("TP", tableFile(kTable));
  winner(2, "WINNERS", c.score);
  enterTopTen(rg.game);
  EXPECT_EQ(tf.read("TP"), tableFile(withEntryAt(kTable, c.place, {"WINNERS", c.score})));
}

// A score goes above the first entry that is not higher: 250 takes place 2, above both entries
// with 250, and 190 takes place 5, between 200 and 180. With 50 no entry is reached, yet the
// winner still replaces the old tenth, JAYS with 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopTenPlaces,
    ::testing::Values(PlaceCase{"Best", 301, 1}, PlaceCase{"EqualToBest", 300, 1},
                      PlaceCase{"EqualTo250s", 250, 2}, PlaceCase{"Between", 190, 5},
                      PlaceCase{"EqualToTenth", 80, 10}, PlaceCase{"JustAboveTenth", 85, 10},
                      PlaceCase{"BelowAll", 50, 10}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(TopTenTest, NegativeScoreAgainstTenZerosTakesTheLastPlace) {
  std::vector<Entry> zeros(10, Entry{"ZERO", 0});
  tf.write("TP", tableFile(zeros));
  winner(1, "MINUS", -20);
  enterTopTen(rg.game);
  EXPECT_EQ(tf.read("TP"), tableFile(withEntryAt(zeros, 10, {"MINUS", -20})));
}

TEST_F(TopTenTest, EmptyFileGivesFirstPlaceAndNineEmptyEntriesShownAsZeros) {
  tf.write("TP", "");
  winner(1, "FIRSTS", 0);
  rg.sim.type("\r");
  enterAndShowTopTen(rg.game);
  // An empty file reads as ten entries with no name and score 0. The winner's 0 equals the first
  // of them and so takes place 1, and all twenty lines are written back.
  std::vector<Entry> expected(10, Entry{"", 0});
  expected[0] = {"FIRSTS", 0};
  EXPECT_EQ(tf.read("TP"), tableFile(expected));
  auto rows = shownEntries(waitingFrame());
  EXPECT_EQ(rows[0], entryRow("FIRSTS", 0)) << waitingFrame().picture();
  for (int i = 1; i < 10; ++i) EXPECT_EQ(rows[i], entryRow("", 0)) << i;
}

TEST_F(TopTenTest, ShortFileReadsMissingEntriesAsEmptyAndIsWrittenBackWhole) {
  tf.write("TP", "ACES\r\n300\r\nBEES\r\n250\r\nCATS");  // the last score is missing
  winner(1, "NEWS", 100);
  enterTopTen(rg.game);
  std::vector<Entry> expected(10, Entry{"", 0});
  expected[0] = {"ACES", 300};
  // The score missing after CATS reads as 0, so 100 goes in above it at place 3, and CATS is
  // written back with an explicit 0.
  expected[1] = {"BEES", 250};
  expected[2] = {"NEWS", 100};
  expected[3] = {"CATS", 0};
  EXPECT_EQ(tf.read("TP"), tableFile(expected));
}

TEST_F(TopTenTest, LongNameIsShownAndWrittenBackCutToEightCharacters) {
  std::vector<Entry> table = kTable;
  table[0].name = "TENLETTERS";
  tf.write("TP", tableFile(table));
  rg.sim.type("\r");
  showTopTen(rg.game);
  EXPECT_EQ(shownEntries(waitingFrame())[0], entryRow("TENLETTE", 300)) << waitingFrame().picture();

  // Showing only cuts the name on the screen. Entering rewrites the whole table from what was
  // read, so the name is now cut in the file as well.
  winner(1, "LAST", 10);
  enterTopTen(rg.game);
  table[0].name = "TENLETTE";
  EXPECT_EQ(tf.read("TP"), tableFile(withEntryAt(table, 10, {"LAST", 10})));
}

TEST_F(TopTenTest, ScoreLinesMayHaveBlanksAndTextAfterTheNumber) {
  // Blanks before the number, text after a blank and an empty line before the number are all
  // skipped. None of them is written back.
  tf.write("TP", "ACES\r\n   300 points\r\nBEES\r\n\r\n250\r\n");
  winner(1, "NEWS", 275);
  enterTopTen(rg.game);
  std::vector<Entry> expected(10, Entry{"", 0});
  expected[0] = {"ACES", 300};
  expected[1] = {"NEWS", 275};
  expected[2] = {"BEES", 250};
  EXPECT_EQ(tf.read("TP"), tableFile(expected));
}

TEST_F(TopTenTest, ScoreLineThatIsNotANumberIsError106AndLeavesTheFile) {
  // In the second text the empty line is skipped and "BEES" is then read as the score. In the
  // third the "x" touches the digits, unlike " points" after a blank, so the number is refused.
  for (const char* bad : {"ACES\r\nlots\r\n", "ACES\r\n\r\nBEES\r\n90\r\n", "ACES\r\n12x\r\n"}) {
    tf.write("TP", bad);
    winner(1, "NEWS", 100);
    EXPECT_EQ(exitStatusOf([&] { enterTopTen(rg.game); }), 106) << bad;
    EXPECT_EQ(tf.read("TP"), bad);
    EXPECT_EQ(exitStatusOf([&] { showTopTen(rg.game, "tp"); }), 106) << bad;
  }
}

TEST_F(TopTenTest, MissingFileIsError2AndIsNotCreated) {
  winner(1, "NEWS", 100);
  EXPECT_EQ(exitStatusOf([&] { enterTopTen(rg.game); }), 2);
  EXPECT_EQ(exitStatusOf([&] { showTopTen(rg.game, "tp"); }), 2);
  EXPECT_EQ(tf.read("TP"), "<missing>");
  EXPECT_EQ(tf.read("tp"), "<missing>");
}

// A "TP" that another user planted as a link to a file of the player's: the
// entry is refused with error 5 and the file stays as it was; the table is
// still shown through the link.
TEST_F(TopTenTest, APlantedLinkIsNotRewrittenButIsStillShown) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  // The empty text matters because an empty file is otherwise accepted as a table and filled.
  for (const std::string& notes : {std::string(), std::string("my notes\r\n")}) {
    tf.write("notes", notes);
    // Removes the link of the previous pass, since create_symlink fails when the name exists.
    std::filesystem::remove(tf.path() / "TP");
    std::filesystem::create_symlink("notes", tf.path() / "TP");
    // lchown changes the owner of the link itself; chown would follow it and change "notes".
    ASSERT_EQ(::lchown("TP", test::kOtherUser, test::kOtherUser), 0);
    winner(1, "NEWS", 100);
    EXPECT_EQ(exitStatusOf([&] { enterTopTen(rg.game); }), ioerror::kAccessDenied);
    EXPECT_EQ(tf.read("notes"), notes);
    EXPECT_TRUE(std::filesystem::is_symlink(tf.path() / "TP"));
  }
  rg.sim.type("\r");
  showTopTen(rg.game);
  // The file's only line is read as a name of exactly eight characters, and its missing score as
  // 0.
  EXPECT_EQ(shownEntries(waitingFrame())[0], entryRow("my notes", 0));
  EXPECT_EQ(test::folderEntries(), (std::vector<std::string>{"TP", "notes"}));
}

TEST_F(TopTenTest, LowerCaseNameReachesTheUpperCaseFileAndChangesNothing) {
  tf.write("TP", tableFile(kTable));
  rg.sim.type("\r");
  showTopTen(rg.game, "tp");
  auto rows = shownEntries(waitingFrame());
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(rows[i], entryRow(kTable[i].name, kTable[i].score)) << waitingFrame().picture();
  EXPECT_EQ(tf.read("TP"), tableFile(kTable));
  // The existing "TP" must be found under the other case, without a second file appearing beside
  // it.
  EXPECT_FALSE(std::filesystem::exists(tf.path() / "tp"));
}

TEST_F(TopTenTest, UpperCaseNameRewritesALowerCaseFileInPlace) {
  tf.write("tp", tableFile(kTable));
  winner(1, "NEWS", 400);
  enterTopTen(rg.game);
  EXPECT_EQ(tf.read("tp"), tableFile(withEntryAt(kTable, 1, {"NEWS", 400})));
  EXPECT_FALSE(std::filesystem::exists(tf.path() / "TP"));
}

TEST_F(TopTenTest, TableScreenHasItsTitleFrameAndColumnsAndClearsOnEnter) {
  std::vector<Entry> table = kTable;
  // The lowest 16-bit score is also the widest, six characters, and must still fit in its row.
  table[9] = {"LOSERS", -32768};
  tf.write("TP", tableFile(table));
  rg.sim.type("x\r");  // other keys are dropped
  showTopTen(rg.game);
  const Screen& shown = waitingFrame();
  std::string picture = shown.picture();
  EXPECT_EQ(shown.rowText(3, 30, 40), " TOP TEN   ") << picture;
  EXPECT_EQ(shown.rowText(3, 30, 38), " TOP TEN ");
  EXPECT_EQ(shown.cell(30, 3).attr.bg, 5);
  EXPECT_EQ(shown.cell(31, 3).attr.fg, 15);
  EXPECT_EQ(shown.cell(41, 4).attr.bg, 0);  // title shadow
  EXPECT_EQ(shown.cell(31, 4).attr.bg, 0);
  EXPECT_EQ(shown.cell(29, 3).attr.bg, 1);
  // Frame: magenta border round the cyan area, black shadow.
  EXPECT_EQ(shown.cell(24, 7).attr.bg, 5);
  EXPECT_EQ(shown.cell(46, 22).attr.bg, 5);
  EXPECT_EQ(shown.cell(25, 8).attr.bg, 3);
  EXPECT_EQ(shown.cell(45, 21).attr.bg, 3);
  EXPECT_EQ(shown.cell(47, 23).attr.bg, 0);
  EXPECT_EQ(shown.cell(25, 23).attr.bg, 0);
  EXPECT_EQ(shown.rowText(8, 25, 45), " NAME     SCORE      ") << picture;
  EXPECT_EQ(shown.rowText(9, 25, 45), " *****    *****      ");
  EXPECT_EQ(shown.cell(26, 8).attr.fg, 5);
  auto rows = shownEntries(shown);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(rows[i], entryRow(table[i].name, table[i].score)) << picture;
  EXPECT_EQ(shown.rowText(20, 25, 45), std::string(21, ' '));
  // After Enter the cyan area is blank; title, frame and screen stay.
  for (int y = 8; y <= 21; ++y) EXPECT_EQ(rg.row(y, 25, 45), std::string(21, ' ')) << rg.picture();
  EXPECT_EQ(rg.row(3, 30, 38), " TOP TEN ");
  EXPECT_EQ(rg.cell(24, 7).attr.bg, 5);
  // The window stays on the cyan area after the call, so later output lands there until another
  // window is set.
  EXPECT_EQ(rg.screen().window(), (Window{25, 8, 45, 21}));
  EXPECT_EQ(tf.read("TP"), tableFile(table));
}

TEST_F(TopTenTest, NameBytesAreShownAsCharactersUntouched) {
  // Escape, bell and 0x9b could act as terminal controls. Here each byte must fill one cell, from
  // column 26 on, and leave the score in column 36.
  std::string name = "\x1b[2J\x07\x9b";
  tf.write("TP", tableFile({{name, 90}}));
  rg.sim.type("\r");
  showTopTen(rg.game);
  const Screen& shown = waitingFrame();
  for (size_t i = 0; i < name.size(); ++i)
    EXPECT_EQ(shown.cell(26 + static_cast<int>(i), 10).ch, static_cast<uint8_t>(name[i])) << i;
  EXPECT_EQ(shown.rowText(10, 36, 37), "90");
}

TEST_F(TopTenTest, EndOfGameSequenceEntersThenShowsTheNewTable) {
  tf.write("TP", tableFile(kTable));
  // A "$" command earlier in the game showed the table under its lower-case
  // name; here that name is a table of its own, which the game must neither
  // change nor show: both names pick "TP", the first in byte order.
  const std::vector<Entry> lower(10, Entry{"LOWER", 1});
  tf.write("tp", tableFile(lower));
  rg.sim.type("\r");
  showTopTen(rg.game, "tp");
  ASSERT_EQ(shownEntries(waitingFrame())[0], entryRow(kTable[0].name, kTable[0].score))
      << waitingFrame().picture();
  winner(2, "WINNERS", 250);
  rg.sim.typeAt(2'000, "\r");
  enterAndShowTopTen(rg.game);
  auto expected = withEntryAt(kTable, 2, {"WINNERS", 250});
  EXPECT_EQ(tf.read("TP"), tableFile(expected));
  // The frame of the earlier showing is still recorded, so the last table frame has to be used
  // here.
  auto rows = shownEntries(lastWaitingFrame());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[i], entryRow(expected[i].name, expected[i].score));
  EXPECT_EQ(tf.read("tp"), tableFile(lower));
  EXPECT_EQ(rg.sim.now(), 2'000u) << "quick: no hold after the table";
}

// The table opens by its own name: nothing has to be bound before it, and
// neither the table nor the entry leaves the file open.
TEST_F(TopTenTest, TableAndEntryOpenTheFileThemselvesAndCloseIt) {
  tf.write("TP", tableFile(kTable));
  rg.sim.type("\r");
  showTopTen(rg.game);
  auto rows = shownEntries(waitingFrame());
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(rows[i], entryRow(kTable[i].name, kTable[i].score)) << waitingFrame().picture();
  // Checked after showing and again after entering, because the two calls open the file
  // separately.
  EXPECT_EQ(test::descriptorsOpenOn(tf.path() / "TP"), 0);
  winner(1, "NEWS", 400);
  enterTopTen(rg.game);
  EXPECT_EQ(test::descriptorsOpenOn(tf.path() / "TP"), 0);
  EXPECT_EQ(tf.read("TP"), tableFile(withEntryAt(kTable, 1, {"NEWS", 400})));
}

// Another game's rewrite can hold the table a while: the screen as it stands
// is on the terminal before the file is touched, whether it is there or not.
TEST_F(TopTenTest, TheScreenIsShownBeforeTheTableIsRewritten) {
  for (bool withFile : {true, false}) {
    SCOPED_TRACE(withFile ? "with the file" : "without it");
    if (withFile)
      tf.write("TP", tableFile(kTable));
    else
      std::filesystem::remove(tf.path() / "TP");
    // Clears the text of the previous pass. The two passes write different words, so a frame left
    // from the first cannot satisfy the check in the second.
    resetScreen(rg.console);
    rg.console.writeText(withFile ? "ENDING" : "MISSING");
    const Screen atTheCall = rg.screen();
    winner(1, "NEWS", 100);
    // exitStatusOf gives -1 when the call returns without ending the program; 2 is the error for
    // the missing file.
    EXPECT_EQ(exitStatusOf([&] { enterTopTen(rg.game); }), withFile ? -1 : 2);
    ASSERT_FALSE(rg.sim.frames.empty());
    EXPECT_TRUE(rg.sim.frames.back().second == atTheCall) << rg.sim.frames.back().second.picture();
  }
}

struct StandardTopTenTest : TopTenTest {
  StandardTopTenTest() : TopTenTest(PacingProfile::standard) {}
};

TEST_F(StandardTopTenTest, EndOfGameSequenceHoldsHalfASecondAfterTheTable) {
  tf.write("TP", tableFile(kTable));
  winner(1, "WINNERS", 10);
  rg.sim.typeAt(2'000, "\r");
  enterAndShowTopTen(rg.game);
  EXPECT_EQ(rg.sim.now(), 2'500u);
  // Only the hold counts as sleep: Enter arrives at 2000 and the hold ends at 2500.
  EXPECT_EQ(rg.sim.sleptMs(), 500u);
}

TEST_F(TopTenTest, GameEndingMeanwhileInTheSameFolderKeepsBothEntries) {
  tf.write("TP", tableFile(kTable));
  // This game waits for the lock in pauses of its own clock, which runs in
  // real time here, as the other game's does.
  test::RealTimeGame later(PacingProfile::quick);
  later.game.state.winningTeam = 1;
  later.game.state.teams[1].name = "LATER";
  later.game.state.teams[1].score = 500;
  std::thread game;
  {
    // Another game holds the folder while it rewrites the table.
    RewriteLock other("TP");
    // The lock is already held when the thread starts, so its entry has to wait until this block
    // ends.
    game = std::thread([&] { enterTopTen(later.game); });
    // Gives the thread time to reach the lock. If it starts later, the expected table is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tf.write("TP", tableFile(withEntryAt(kTable, 1, {"EARLIER", 400})));
  }
  // The join must come after the block that holds the lock; inside it, this thread would wait for
  // a game that is itself waiting for the lock.
  game.join();
  // LATER goes above EARLIER because 500 beats 400, which shows that the table was read after the
  // other rewrite. Two entries have dropped out, IBEXES and JAYS.
  EXPECT_EQ(tf.read("TP"),
            tableFile(withEntryAt(withEntryAt(kTable, 1, {"EARLIER", 400}), 1, {"LATER", 500})));
}

TEST(DeliveredTopTen, HasTenEntriesBestFirstInTheFormatTheGameReads) {
  TempFolder tf;
  tf.copyDataFile("TP");
  std::string bytes = tf.read("TP");
  std::vector<std::string> lines;
  size_t start = 0;
  // start moves past each CR LF, so it equals the file size at the end only if no text follows the
  // last line end.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  ASSERT_EQ(start, bytes.size()) << "every line ends with CR LF";
  ASSERT_EQ(lines.size(), 20u);
  // The largest 16-bit score, so the first entry always passes the order check.
  int previous = 32767;
  for (size_t i = 0; i < 20; i += 2) {
    const std::string& name = lines[i];
    EXPECT_TRUE(!name.empty() && name.size() <= 8) << name;
    EXPECT_EQ(name.find('\n'), std::string::npos);
    const std::string& score = lines[i + 1];
    ASSERT_FALSE(score.empty());
    EXPECT_EQ(score.find_first_not_of("-0123456789"), std::string::npos) << score;
    int value = std::stoi(score);
    // Converting back catches forms that the character check lets through: "090" would come back
    // as "90".
    EXPECT_EQ(std::to_string(value), score) << "no leading blanks or zeros";
    EXPECT_LE(value, previous) << "best first";
    previous = value;
  }
  // The game reads it as it is and writes it back unchanged but for the new entry.
  RecordedGame rg;
  rg.game.state.winningTeam = 1;
  rg.game.state.teams[1].name = "NEWEST";
  // Low enough to take the tenth place as long as the ninth score is higher, which leaves the
  // first nine entries where they were.
  rg.game.state.teams[1].score = -100;
  enterTopTen(rg.game);
  std::string rewritten = tf.read("TP");
  EXPECT_EQ(rewritten.substr(0, rewritten.size() - std::string("NEWEST\r\n-100\r\n").size()),
            bytes.substr(0, bytes.size() - (lines[18].size() + lines[19].size() + 4)));
}

}  // namespace
}  // namespace pf
