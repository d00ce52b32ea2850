// SPDX-License-Identifier: MIT
// What end-to-end games share: a fresh folder with the delivered data files,
// reading and writing its files, and the way from the title screen to the
// first round.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "pty_terminal.h"

namespace pf::e2e {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh temporary folder holding the delivered data files, removed at the
// end.
struct DataFolder {
  DataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pf-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", std::make_error_code(std::errc::io_error));
    path = pattern;
    for (const auto& entry : std::filesystem::directory_iterator(PENTAFLASH_DATA_DIR))
      std::filesystem::copy(entry.path(), path / entry.path().filename());
  }
  ~DataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  std::filesystem::path path;
};

// The quick game in the folder, as the end-to-end games run it.
inline PtyOptions quickGame(const DataFolder& folder) {
  PtyOptions options;
  options.program = PENTAFLASH_QUICK_BIN;
  options.folder = folder.path.string();
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  return options;
}

// From the title screen (instructions declined) through both team names and
// their confirmation, up to the first round's intro.
inline ::testing::AssertionResult startGame(PtyTerminal& t, std::string_view team1,
                                            std::string_view team2) {
  auto fail = [&](const char* waitingFor) {
    return ::testing::AssertionFailure() << "no \"" << waitingFor << "\"\n" << t.screenText();
  };
  if (!t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) return fail("INSTRUCTIONS");
  t.send("n");
  if (!t.waitForText("TEAM 1>")) return fail("TEAM 1>");
  t.send(std::string(team1) + "\r");
  if (!t.waitForText("TEAM 2>")) return fail("TEAM 2>");
  t.send(std::string(team2) + "\r");
  if (!t.waitForText("ARE YOU SURE")) return fail("ARE YOU SURE");
  t.send("y");
  return ::testing::AssertionSuccess();
}

// Three rounds from the first round's intro: rounds 1 and 2 end on the
// end-round command; in round 3 team 1 loses 15 points on a word that is
// not on the board, so team 2 wins and the bonus round follows.
inline ::testing::AssertionResult playRoundsTeamTwoWins(PtyTerminal& t) {
  auto fail = [&](const std::string& waitingFor) {
    return ::testing::AssertionFailure() << "no \"" << waitingFor << "\"\n" << t.screenText();
  };
  for (const char* round : {"1", "2", "3"}) {
    std::string intro = std::string("press ENTER to begin ROUND ") + round;
    if (!t.waitForText(intro, 15000)) return fail(intro);
    t.send("\r");
    if (!t.waitForText("PUSH YOUR BUTTON", 15000)) return fail("PUSH YOUR BUTTON");
    if (round[0] == '3') {
      t.send("a");
      if (!t.waitForText("ENTER WORD")) return fail("ENTER WORD");
      t.send("zzzzz\r");
      if (!t.waitForText("SCORE:-15", 15000)) return fail("SCORE:-15");
      if (!t.waitForText("PUSH YOUR BUTTON", 15000)) return fail("PUSH YOUR BUTTON");
    }
    t.send(">");
    std::string end = std::string("END OF ROUND ") + round;
    if (!t.waitForText(end, 15000)) return fail(end);
  }
  return ::testing::AssertionSuccess();
}

// The letters on the board: the centre box, screen rows 8-17, columns 30-50.
// Only letters on their own background count (the board's cells; column 51
// shows the box's cyan), so that text the round intro streamed into the box
// and a frame that has reached the terminal only in part are never taken
// for board letters.
inline std::string boardLetters(const PtyTerminal& t) {
  const int boxBackground = t.cell(51, 8).bg;
  std::string letters;
  for (int y = 8; y <= 17; ++y) {
    for (int x = 30; x <= 50; ++x) {
      TermCell cell = t.cell(x, y);
      if (cell.ch >= U'A' && cell.ch <= U'Z' && cell.bg != boxBackground)
        letters.push_back(static_cast<char>(cell.ch));
    }
  }
  return letters;
}

// Five different letters of the board, lower case, in an order that the
// dictionary does not hold, so that the game asks to add it.
inline std::string unknownWordFrom(const std::string& letters, const std::string& dictionary) {
  std::string five;
  for (char ch : letters)
    if (five.find(ch) == std::string::npos && five.size() < 5) five.push_back(ch);
  if (five.size() < 5) return {};
  for (char& ch : five) ch = static_cast<char>(ch - 'A' + 'a');
  std::sort(five.begin(), five.end());
  do {
    if (dictionary.find("\r\n" + five + "\r\n") == std::string::npos &&
        dictionary.rfind(five + "\r\n", 0) != 0)
      return five;
  } while (std::next_permutation(five.begin(), five.end()));
  return {};
}

// From the first round's intro: a claim by team 1 and a word that cannot be
// right ("qqqqq"), up to the message that follows its error tone.
inline ::testing::AssertionResult missAWord(PtyTerminal& t) {
  auto fail = [&](const char* waitingFor) {
    return ::testing::AssertionFailure() << "no \"" << waitingFor << "\"\n" << t.screenText();
  };
  if (!t.waitForText("press ENTER to begin ROUND 1")) return fail("ROUND 1");
  t.send("\r");
  if (!t.waitForText("PUSH YOUR BUTTON", 10000)) return fail("PUSH YOUR BUTTON");
  t.send("a");
  if (!t.waitForText("ENTER WORD")) return fail("ENTER WORD");
  t.send("qqqqq\r");
  if (!t.waitForText("S  O  R  R  Y")) return fail("S  O  R  R  Y");
  return ::testing::AssertionSuccess();
}

// From the goodbye screen: a key ends the program with status 0 and the
// terminal restored.
inline ::testing::AssertionResult endAtGoodbye(PtyTerminal& t) {
  if (!t.waitForText("HAVE A NICE DAY!", 10000))
    return ::testing::AssertionFailure() << "no goodbye screen\n" << t.screenText();
  t.send(" ");
  auto status = t.waitExit(10000);
  if (!(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
    return ::testing::AssertionFailure() << describeStatus(status) << "\n" << t.screenText();
  std::string problems = t.restoreProblems();
  if (!problems.empty())
    return ::testing::AssertionFailure() << "terminal not restored: " << problems << "\n"
                                         << t.screenText();
  // The game's last clearWindow left its cursor at the top left of the black
  // field: the prompt comes there, and nothing scrolled the field up.
  t.pump(100);
  if (t.cursorRow() != 1 || t.cursorColumn() != 1)
    return ::testing::AssertionFailure()
           << "the cursor is left at row " << t.cursorRow() << ", column " << t.cursorColumn();
  for (int y = 1; y <= 25; ++y)
    if (t.cell(80, y).bg == -1)
      return ::testing::AssertionFailure() << "row " << y << " is not the black field's\n"
                                           << t.screenText();
  return ::testing::AssertionSuccess();
}

}  // namespace pf::e2e
