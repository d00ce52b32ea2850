// SPDX-License-Identifier: MIT
#include "game/dictionary.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/text_file.h"
#include "game/centre_box_rows.h"
#include "game/open_files.h"
#include "support/ordinary_user.h"
#include "support/real_time_pauses.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::box;
using test::boxRows;
using test::crlf;
using test::exitStatusOf;
using test::Rows;
using test::SimGame;
using test::TempFolder;

// The centre box as the word claim leaves it for the dictionary: black,
// cleared, white text, the cursor at (1,1).
template <typename Game>
void claimBox(Game& sg) {
  Console& con = sg.console;
  con.setWindow(30, 8, 50, 17);
  con.setBackground(0);
  con.setTextColour(15);
  con.clearWindow();
}

// n distinct five-letter lines: aaaaa, aaaab, ...
std::string numberedLines(int n, const std::string& suffix = "") {
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string w(5, 'a');
    for (int k = 4, v = i; k >= 0; --k, v /= 26) w[k] = static_cast<char>('a' + v % 26);
    out += w + suffix + "\r\n";
  }
  return out;
}

int countLines(const std::string& bytes) {
  int n = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
    ++n;
  return n;
}

TEST(LookUpWord, OnlyAWholeEqualLineMatches) {
  struct Case {
    const char* name;
    std::string file;
    bool found;
  };
  const std::vector<Case> cases = {
      {"first line", crlf({"bread", "slate", "crane"}), true},
      {"last line without a line end", "slate\r\ncrane\r\nbread", true},
      {"lines ended by LF alone", "slate\nbread\ncrane\n", true},
      {"on two lines", crlf({"bread", "slate", "bread"}), true},
      {"upper case only", crlf({"slate", "BREAD", "Bread"}), false},
      {"trailing blank", crlf({"bread ", "slate"}), false},
      {"leading blank", crlf({" bread"}), false},
      {"longer word", crlf({"breads", "breadth"}), false},
      {"after a line of 300 characters", crlf({std::string(300, 'x'), "bread"}), true},
      {"a line whose first five are the word", crlf({"bread" + std::string(300, 'x')}), false},
      {"behind the end-of-file byte",
       "slate\r\n\x1a"
       "bread\r\n",
       false},
      {"after line 2000", numberedLines(2003) + crlf({"bread"}), true},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.write("dictiona", c.file);
    SimGame sg;
    claimBox(sg);
    EXPECT_EQ(lookUpWord(sg.game, "bread"), c.found) << sg.picture();
    EXPECT_EQ(folder.read("dictiona"), c.file);  // a lookup never writes
    EXPECT_EQ(test::descriptorsOpenOn(folder.path() / "dictiona"), 0);
  }
}

TEST(LookUpWord, NoticeRowIsDeletedAndTheCursorStaysBehindIt) {
  TempFolder folder;
  folder.write("dictiona", crlf({"bread"}));
  SimGame sg;
  claimBox(sg);
  Console& con = sg.console;
  for (int r = 1; r <= 10; ++r) {
    con.gotoXY(1, r);
    con.writeText("row " + std::to_string(r));
  }
  con.gotoXY(1, 2);
  EXPECT_TRUE(lookUpWord(sg.game, "bread"));
  EXPECT_EQ(boxRows(sg.screen()), box({"row 1", "row 3", "row 4", "row 5", "row 6", "row 7",
                                       "row 8", "row 9", "row 10", ""}))
      << sg.picture();
  EXPECT_EQ(sg.screen().whereX(), 20);
  EXPECT_EQ(sg.screen().whereY(), 2);
  // The row that enters at the bottom is in the colours left current: black.
  EXPECT_EQ(sg.cell(30, 17).attr.fg, 0);
  EXPECT_EQ(sg.cell(30, 17).attr.bg, 0);
  EXPECT_EQ(sg.screen().attribute().fg, 0);
  EXPECT_EQ(test::descriptorsOpenOn(folder.path() / "dictiona"), 0);
}

TEST(LookUpWord, MissingFileIsRunTimeErrorTwoWithTheNoticeLeftShowing) {
  TempFolder folder;
  SimGame sg;
  claimBox(sg);
  sg.console.writeLine("");
  EXPECT_EQ(exitStatusOf([&] { lookUpWord(sg.game, "bread"); }), 2);
  EXPECT_EQ(boxRows(sg.screen())[1], "CHECKING DICTIONARY") << sg.picture();
  for (int x = 30; x <= 48; ++x) {
    EXPECT_EQ(sg.cell(x, 9).attr.fg, 5) << x;
    EXPECT_TRUE(sg.cell(x, 9).attr.blink) << x;
  }
  try {
    lookUpWord(sg.game, "bread");
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_NE(error.report().find("dictiona"), std::string::npos) << error.report();
  }
}

// A long dictionary takes a while to search: the notice is on the terminal
// before the file is opened, so it shows for the whole search. The missing
// file fails at the open, after the notice went out.
TEST(LookUpWord, TheNoticeIsShownBeforeTheFileIsOpened) {
  for (bool withFile : {true, false}) {
    SCOPED_TRACE(withFile ? "with the file" : "without it");
    TempFolder folder;
    if (withFile) folder.write("dictiona", crlf({"slate", "bread"}));
    SimGame sg;
    claimBox(sg);
    sg.console.writeLine("");
    EXPECT_EQ(exitStatusOf([&] { lookUpWord(sg.game, "bread"); }), withFile ? -1 : 2);
    const Screen& shown = sg.sim.lastFrame();
    EXPECT_EQ(shown.rowText(9, 30, 50), "CHECKING DICTIONARY  ") << shown.picture();
    EXPECT_TRUE(shown.cell(30, 9).attr.blink);
    EXPECT_EQ(shown.cell(30, 9).attr.fg, 5);
    if (withFile) {
      EXPECT_EQ(sg.row(9, 30, 50), std::string(21, ' ')) << "deleted after the search";
    }
  }
}

TEST(LookUpWord, FileNamedInOtherLetterCaseIsUsed) {
  TempFolder folder;
  folder.write("DICTIONA", crlf({"bread"}));
  SimGame sg;
  EXPECT_TRUE(lookUpWord(sg.game, "bread"));
}

TEST(AddWord, AppendsTheWordAndCutsEveryLineToFive) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"empty file: an empty line and the word", "", crlf({"", "crane"})},
      {"ordinary", crlf({"slate", "bread"}), crlf({"slate", "bread", "crane"})},
      {"last line without a line end", "slate\r\nbread", crlf({"slate", "bread", "crane"})},
      {"lines ended by LF", "slate\nbread\n", crlf({"slate", "bread", "crane"})},
      {"long lines cut", crlf({"breads", "hello world", std::string(400, 'z'), "ab"}),
       crlf({"bread", "hello", "zzzzz", "ab", "crane"})},
      {"upper case, blanks and doubles kept", crlf({"BREAD", "bread", "bread", "", " x"}),
       crlf({"BREAD", "bread", "bread", "", " x", "crane"})},
      {"the end-of-file byte ends the file", "slate\r\n\x1ajunk\r\n", crlf({"slate", "crane"})},
      {"1999 lines: the word becomes line 2000", numberedLines(1999),
       numberedLines(1999) + crlf({"crane"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.write("dictiona", c.before);
    SimGame sg;
    claimBox(sg);
    ASSERT_FALSE(lookUpWord(sg.game, "crane"));
    addWord(sg.game, "crane");
    EXPECT_EQ(folder.read("dictiona"), c.after);
    EXPECT_EQ(sg.sim.now(), 0u);  // no message, no pause
    EXPECT_EQ(test::descriptorsOpenOn(folder.path() / "dictiona"), 0);
    // The next lookup finds the word, on the last line.
    claimBox(sg);
    EXPECT_TRUE(lookUpWord(sg.game, "crane")) << sg.picture();
  }
}

// Another game's addition can hold the dictionary a while: the screen as it
// stands is on the terminal before the file is touched, whether it is there
// or not.
TEST(AddWord, TheScreenIsShownBeforeTheFileIsTouched) {
  for (bool withFile : {true, false}) {
    SCOPED_TRACE(withFile ? "with the file" : "without it");
    TempFolder folder;
    if (withFile) folder.write("dictiona", crlf({"slate"}));
    SimGame sg;
    claimBox(sg);
    sg.console.writeText("the claim so far");
    const Screen atTheCall = sg.screen();
    EXPECT_EQ(exitStatusOf([&] { addWord(sg.game, "crane"); }), withFile ? -1 : 2);
    EXPECT_TRUE(sg.sim.lastFrame() == atTheCall) << sg.sim.lastFrame().picture();
    EXPECT_EQ(folder.read("dictiona"), withFile ? crlf({"slate", "crane"}) : "<missing>");
  }
}

// The open-file check of these tests sees a file that is open.
TEST(OpenFiles, AFileLeftOpenIsSeen) {
  TempFolder folder;
  folder.write("dictiona", crlf({"slate"}));
  TextFile file;
  file.assign("dictiona");
  file.openRead();
  EXPECT_EQ(test::descriptorsOpenOn(folder.path() / "dictiona"), 1);
  file.close();
  EXPECT_EQ(test::descriptorsOpenOn(folder.path() / "dictiona"), 0);
}

// Fifty-six blanks from where the cursor stands: the position asked for lies
// outside the 21x10 box, so the cursor does not move first.
TEST(AddWord, BlanksCoverTwoRowsAndFourteenColumnsFromTheCursor) {
  TempFolder folder;
  folder.write("dictiona", crlf({"slate"}));
  SimGame sg;
  claimBox(sg);
  for (int r = 1; r <= 10; ++r) sg.console.writeText(std::string(21, 'x'));
  sg.console.gotoXY(1, 1);
  addWord(sg.game, "crane");
  Rows rows = boxRows(sg.screen());
  EXPECT_EQ(rows[0], "") << sg.picture();
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], std::string(14, ' ') + std::string(7, 'x'));
  EXPECT_EQ(rows[3], std::string(21, 'x'));
  EXPECT_EQ(sg.screen().whereX(), 15);
  EXPECT_EQ(sg.screen().whereY(), 3);
  EXPECT_EQ(sg.cell(43, 10).attr.fg, 15);
}

TEST(AddWord, FullDictionaryShowsItsMessageAndIsLeftAsItWas) {
  struct Case {
    const char* name;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"2000 lines", numberedLines(2000)},
      {"2000 lines of long words", numberedLines(2000, "xyz")},
      {"2500 lines without a last line end", numberedLines(2499) + "zzzzz"},
  };
  for (const PacingProfile* pacing : {&PacingProfile::standard, &PacingProfile::quick}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pacing->name) + ": " + c.name);
      TempFolder folder;
      folder.write("dictiona", c.file);
      SimGame sg(*pacing);
      claimBox(sg);
      sg.console.writeText("old text");
      addWord(sg.game, "crane");
      EXPECT_EQ(folder.read("dictiona"), c.file);
      EXPECT_EQ(boxRows(sg.screen()),
                box({"Dictionary is FULL.", "", "PENTAFLASHv.1.0 can't", "exceed 2000 words!", "",
                     "", "Points will still be", "awarded."}))
          << sg.picture();
      int errorTones = 0;
      for (const auto& span : sg.sim.toneSpans()) errorTones += span.hz == 861;
      EXPECT_EQ(errorTones, 3);
      EXPECT_EQ(sg.sim.now(), 1500u + 30000u);
      EXPECT_TRUE(sg.sim.silent());
      EXPECT_EQ(sg.screen().whereY(), 9);
      EXPECT_EQ(sg.screen().whereX(), 1);
    }
  }
}

TEST(AddWord, TheWordAfterLine2000IsRefused) {
  TempFolder folder;
  folder.write("dictiona", numberedLines(1999));
  SimGame sg(PacingProfile::quick);
  claimBox(sg);
  addWord(sg.game, "crane");
  std::string full = folder.read("dictiona");
  ASSERT_EQ(countLines(full), 2000);
  claimBox(sg);
  addWord(sg.game, "slate");
  EXPECT_EQ(folder.read("dictiona"), full);
  EXPECT_EQ(boxRows(sg.screen())[0], "Dictionary is FULL.") << sg.picture();
}

// A "dictiona" that another user planted as a link to a file of the
// player's: the addition is refused with error 5 and the file stays.
TEST(AddWord, APlantedLinkIsNotRewritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  TempFolder folder;
  folder.write("letter", crlf({"dear"}));
  std::filesystem::create_symlink("letter", folder.path() / "dictiona");
  ASSERT_EQ(::lchown("dictiona", test::kOtherUser, test::kOtherUser), 0);
  SimGame sg;
  claimBox(sg);
  EXPECT_FALSE(lookUpWord(sg.game, "crane")) << "reading follows the link";
  EXPECT_EQ(exitStatusOf([&] { addWord(sg.game, "crane"); }), ioerror::kAccessDenied);
  EXPECT_EQ(folder.read("letter"), crlf({"dear"}));
}

// Two games in one folder adding words at the same time: the dictionary's lock
// keeps each rewrite from dropping the other game's additions.
TEST(AddWord, ConcurrentAdditionsFromTwoGamesAreAllKept) {
  TempFolder folder;
  folder.write("dictiona", crlf({"first"}));
  constexpr int kEach = 40;
  auto wordOf = [](int child, int i) {
    return std::string{static_cast<char>('a' + child), static_cast<char>('a' + i / 26),
                       static_cast<char>('a' + i % 26), 'z', 'z'};
  };
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        // Each waits for the other's lock in pauses of its own clock, which
        // runs in real time here.
        test::RealTimeGame sg(PacingProfile::quick);
        for (int i = 0; i < kEach; ++i) {
          claimBox(sg);
          lookUpWord(sg.game, wordOf(child, i));
          addWord(sg.game, wordOf(child, i));
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(folder.read("dictiona"));
  std::multiset<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.insert(line);
  EXPECT_EQ(lines.size(), 1u + 2 * kEach);
  EXPECT_EQ(lines.count("first\r"), 1u);
  for (int child = 0; child < 2; ++child)
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(lines.count(wordOf(child, i) + "\r"), 1u);
}

// The delivered lists: one lower-case five-letter word a line, CR LF, no
// word twice. The dictionary's words can all be claimed (five different
// letters) and leave the players room below the 2000-line limit; the bonus
// list is long enough for the bonus round's draws from its first 795 lines.
TEST(DeliveredWordLists, HaveTheFormatTheGameReads) {
  struct Case {
    const char* name;
    bool distinctLetters;
    size_t least;
    size_t most;
  };
  for (Case c : {Case{"dictiona", true, 1000, 1600}, Case{"WORDS", false, 795, 1999}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.copyDataFile(c.name);
    std::string bytes = folder.read(c.name);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::set<std::string> seen;
    size_t lines = 0;
    for (size_t at = 0; at < bytes.size(); at += 7, ++lines) {
      std::string line = bytes.substr(at, 7);
      ASSERT_EQ(line.substr(5), "\r\n") << "line " << lines + 1;
      std::string word = line.substr(0, 5);
      for (char ch : word) ASSERT_TRUE(ch >= 'a' && ch <= 'z') << word;
      if (c.distinctLetters) {
        EXPECT_EQ(std::set<char>(word.begin(), word.end()).size(), 5u) << word;
      }
      EXPECT_TRUE(seen.insert(word).second) << word << " twice";
    }
    EXPECT_GE(lines, c.least);
    EXPECT_LE(lines, c.most);
  }
}

TEST(DeliveredWordLists, EverydayWordsAreFoundAndAnAdditionFitsTheFormat) {
  TempFolder folder;
  folder.copyDataFile("dictiona");
  std::string delivered = folder.read("dictiona");
  SimGame sg;
  for (const char* word : {"bread", "crane", "slate", "house", "money", "world", "plant"}) {
    claimBox(sg);
    EXPECT_TRUE(lookUpWord(sg.game, word)) << word;
  }
  claimBox(sg);
  ASSERT_FALSE(lookUpWord(sg.game, "zzxqj"));
  addWord(sg.game, "zzxqj");
  EXPECT_EQ(folder.read("dictiona"), delivered + "zzxqj\r\n");
}

}  // namespace
}  // namespace pf
