// SPDX-License-Identifier: MIT
// Faults injected into the game's own rewrites of "TP" and "dictiona": the
// game killed at every system call of an entry or an addition, cut off by
// the file-size limit, and several games racing in one folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "fault/child_process.h"
#include "fault/kill_survey.h"
#include "files/text_file.h"
#include "game/dictionary.h"
#include "game/top_ten.h"
#include "support/case_name.h"
#include "support/ordinary_user.h"
#include "support/real_time_pauses.h"
#include "support/sim_game.h"

namespace pf::test {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  int score;
};

std::string tableFile(const std::vector<Entry>& entries) {
  std::string bytes;
  for (const Entry& e : entries) bytes += e.name + "\r\n" + std::to_string(e.score) + "\r\n";
  return bytes;
}

const std::vector<Entry> kTable = {{"ACES", 300}, {"BEES", 250},  {"CATS", 250}, {"DOGS", 200},
                                   {"EELS", 180}, {"FOXES", 150}, {"GNUS", 120}, {"HENS", 100},
                                   {"IBIS", 90},  {"JAYS", 80}};

// The games race in real time: each waits for another's lock in pauses of
// its own clock, so that clock runs in real time.
void enterWinner(const std::string& name, int16_t score) {
  RealTimeGame sg(PacingProfile::quick);
  sg.game.state.winningTeam = 2;
  sg.game.state.teams[2].name = name;
  sg.game.state.teams[2].score = score;
  enterTopTen(sg.game);
}

void addToDictionary(const std::string& word) {
  RealTimeGame sg(PacingProfile::quick);
  addWord(sg.game, word);
}

std::string dictionaryOf(int words) {
  std::string bytes;
  for (int i = 0; i < words; ++i) {
    std::string word = "aaaaa";
    for (int k = 0, n = i; k < 5; ++k, n /= 26) word[4 - k] = static_cast<char>('a' + n % 26);
    bytes += word + "\r\n";
  }
  return bytes;
}

TEST(GameFilesKilled, AnEntryIntoTheTopTenLeavesTheOldOrTheNewTable) {
  if (!canTraceChildren()) GTEST_SKIP() << "this sandbox does not let a process trace its children";
  TempFolder folder;
  std::vector<Entry> after = kTable;
  after.insert(after.begin() + 1, Entry{"NEWBIE", 275});
  after.pop_back();
  KillSurvey survey = killAtEveryStop("TP", tableFile(kTable), tableFile(after),
                                      [] { enterWinner("NEWBIE", 275); });
  EXPECT_EQ(surveyFault(survey, "enterTopTen"), "");
}

TEST(GameFilesKilled, AnAdditionToTheDictionaryLeavesTheOldOrTheNewFile) {
  if (!canTraceChildren()) GTEST_SKIP() << "this sandbox does not let a process trace its children";
  TempFolder folder;
  const std::string before = dictionaryOf(1500);
  KillSurvey survey =
      killAtEveryStop("dictiona", before, before + "zebra\r\n", [] { addToDictionary("zebra"); });
  EXPECT_EQ(surveyFault(survey, "addWord"), "");
}

// The game's rewrite cut off by the file-size limit: the write error, and the
// old file as it was.
TEST(GameFilesFileSizeLimit, EndTheGameWithAWriteErrorAndKeepTheOldFiles) {
  TempFolder folder;
  folder.write("TP", tableFile(kTable));
  folder.write("dictiona", dictionaryOf(300));
  struct Case {
    const char* file;
    std::function<void()> rewrite;
  };
  for (const Case& c : {Case{"TP", [] { enterWinner("NEWBIE", 275); }},
                        Case{"dictiona", [] { addToDictionary("zebra"); }}}) {
    std::string before = folder.read(c.file);
    for (rlim_t limit : {rlim_t{0}, rlim_t{10}, rlim_t{before.size()}}) {
      ChildEnd end = runInChild([&] {
        ignoreFileSizeSignal();
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        c.rewrite();
      });
      EXPECT_EQ(end.signal, 0);
      EXPECT_EQ(end.report, std::string("Runtime error 101 at write of file \"") + c.file + "\".")
          << "limit " << limit;
      EXPECT_TRUE(folder.read(c.file) == before) << c.file << ", limit " << limit;
    }
  }
  EXPECT_EQ(folder.read("TP"), tableFile(kTable));
}

// How several games share one file: all in one folder; in two folders
// whose files are links to the one file in a third; or in a folder they
// cannot list (mode 0300), as an ordinary user, since root lists any
// folder.
struct Sharing {
  const char* what;
  std::vector<std::string> gameFolders;  // where the games run, in turn
  std::string store;                     // the folder of the file itself
  bool unlisted = false;
};

void PrintTo(const Sharing& c, std::ostream* os) { *os << c.what; }

class GameFilesRacing : public ::testing::TestWithParam<Sharing> {
 protected:
  // Runs checks with the folders laid out for the file `name`.
  void withFolders(const std::string& name, const std::function<void()>& checks) {
    const Sharing& s = GetParam();
    auto laidOut = [&] {
      if (s.store != ".") fs::create_directory(s.store);
      folder_.write(stored(name), "");
      for (const std::string& game : s.gameFolders) {
        if (game == s.store) continue;
        fs::create_directory(game);
        fs::create_symlink("../" + s.store + "/" + name, game + "/" + name);
      }
      if (s.unlisted) ::chmod(s.store.c_str(), 0300);
      checks();
      if (s.unlisted) ::chmod(s.store.c_str(), 0700);
    };
    if (s.unlisted) {
      asOrdinaryUser(folder_, laidOut);
    } else {
      laidOut();
    }
  }
  std::string stored(const std::string& name) const { return GetParam().store + "/" + name; }
  // Game g, in its folder.
  std::function<void()> game(int g, const std::function<void()>& play) const {
    std::string where = GetParam().gameFolders[g % GetParam().gameFolders.size()];
    return [where, play] {
      fs::current_path(where);
      play();
    };
  }

  TempFolder folder_;
};

// Several games ending at the same moment: every entry is in the table
// afterwards. The table starts with ten negative scores and fewer than ten
// entries race, so every entry outscores some entry and its place does not
// depend on the order the games end in (a score below all ten would take
// the tenth place whatever it displaces).
TEST_P(GameFilesRacing, GamesEnteringTheTopTenAtOnceLoseNoEntry) {
  withFolders("TP", [&] {
    constexpr int kGames = 3, kEntriesEach = 3;
    std::vector<Entry> start;
    for (int i = 1; i <= 10; ++i) start.push_back(Entry{"OLD" + std::to_string(i), -i});
    for (int round = 0; round < 10; ++round) {
      folder_.write(stored("TP"), tableFile(start));
      std::vector<Entry> all = start;
      std::vector<std::function<void()>> games;
      for (int g = 0; g < kGames; ++g) {
        std::vector<Entry> entries;
        for (int i = 0; i < kEntriesEach; ++i)
          entries.push_back(
              Entry{"G" + std::to_string(g) + "E" + std::to_string(i), 100 + g * 10 + i});
        all.insert(all.end(), entries.begin(), entries.end());
        games.push_back(game(g, [entries] {
          for (const Entry& e : entries) enterWinner(e.name, static_cast<int16_t>(e.score));
        }));
      }
      ASSERT_TRUE(runAllAtOnce(games));
      std::stable_sort(all.begin(), all.end(),
                       [](const Entry& a, const Entry& b) { return a.score > b.score; });
      all.resize(10);
      ASSERT_EQ(folder_.read(stored("TP")), tableFile(all)) << "round " << round;
    }
  });
}

TEST_P(GameFilesRacing, GamesAddingToTheDictionaryAtOnceLoseNoWord) {
  withFolders("dictiona", [&] {
    const std::string before = dictionaryOf(100);
    folder_.write(stored("dictiona"), before);
    constexpr int kGames = 4, kWordsEach = 25;
    auto wordOf = [](int game, int i) {
      return std::string("zq") + char('a' + game) + char('a' + i / 10) + char('a' + i % 10);
    };
    std::vector<std::function<void()>> games;
    for (int g = 0; g < kGames; ++g)
      games.push_back(game(g, [=] {
        for (int i = 0; i < kWordsEach; ++i) addToDictionary(wordOf(g, i));
      }));
    ASSERT_TRUE(runAllAtOnce(games));
    std::string after = folder_.read(stored("dictiona"));
    ASSERT_EQ(after.substr(0, before.size()), before);
    std::multiset<std::string> added;
    for (size_t at = before.size(); at < after.size();) {
      size_t end = after.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      added.insert(after.substr(at, end - at));
      at = end + 2;
    }
    std::multiset<std::string> expected;
    for (int g = 0; g < kGames; ++g)
      for (int i = 0; i < kWordsEach; ++i) expected.insert(wordOf(g, i));
    EXPECT_EQ(added, expected);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Sharing, GameFilesRacing,
    ::testing::Values(Sharing{"one_folder", {"."}, "."},
                      Sharing{"two_folders_linking_to_a_third", {"a", "b"}, "store"},
                      Sharing{"a_folder_that_cannot_be_listed", {"shut"}, "shut", true}),
    PrintedName());

}  // namespace
}  // namespace pf::test
