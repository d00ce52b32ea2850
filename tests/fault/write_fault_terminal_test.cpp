// A write fault met by the real program in a terminal: the game, started
// with a file-size limit of zero, claims a word and is told to add it to
// the dictionary. The addition fails; the program must restore the terminal,
// then print the write error, exit with its number, and leave the dictionary
// and the folder as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "e2e/pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

struct GameFolder {
  GameFolder() {
    std::string pattern = (fs::temp_directory_path() / "pf-write-fault-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    for (const char* name : {"WORDS", "TP"})
      fs::copy(fs::path(PENTAFLASH_DATA_DIR) / name, path / name);
    std::ofstream(path / "dictiona", std::ios::binary);  // empty: every word is new
  }
  ~GameFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(path)) found.insert(entry.path().filename());
    return found;
  }
  fs::path path;
};

// Five different letters dealt onto the board (the centre box, rows 8-17,
// columns 30-50; board cells are those not in the box's own background).
std::string fiveBoardLetters(const PtyTerminal& t) {
  const int boxBackground = t.cell(51, 8).bg;
  std::string letters;
  for (int y = 8; y <= 17; ++y)
    for (int x = 30; x <= 50; ++x) {
      TermCell cell = t.cell(x, y);
      char ch = static_cast<char>(cell.ch);
      if (cell.ch >= U'A' && cell.ch <= U'Z' && cell.bg != boxBackground &&
          letters.find(ch) == std::string::npos && letters.size() < 5)
        letters.push_back(ch);
    }
  return letters.size() == 5 ? letters : "";
}

TEST(WriteFaultInTerminal, EndsWithTheWriteErrorAfterTheTerminalIsRestored) {
  GameFolder folder;
  PtyOptions options;
  options.program = PENTAFLASH_QUICK_BIN;
  options.prefix = {"prlimit", "--fsize=0", "--"};
  options.folder = folder.path.string();
  PtyTerminal t(options);

  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << t.screenText();
  t.send("n");
  ASSERT_TRUE(t.waitForText("TEAM 1>")) << t.screenText();
  t.send("ANN\r");
  ASSERT_TRUE(t.waitForText("TEAM 2>")) << t.screenText();
  t.send("BOB\r");
  ASSERT_TRUE(t.waitForText("ARE YOU SURE")) << t.screenText();
  t.send("y");
  ASSERT_TRUE(t.waitForText("press ENTER to begin ROUND 1")) << t.screenText();
  t.send("\r");
  std::string word;
  ASSERT_TRUE(t.waitUntil(
      [&] {
        word = t.row(2).find("PUSH YOUR BUTTON") == std::string::npos ? "" : fiveBoardLetters(t);
        return !word.empty();
      },
      60000))
      << t.screenText();
  t.send("a");
  ASSERT_TRUE(t.waitForText("ENTER WORD")) << t.screenText();
  t.send(word + "\r");
  ASSERT_TRUE(t.waitForText("SHOULD I ADD IT?(Y/N)", 10000)) << word << "\n" << t.screenText();
  t.send("y");

  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status) << "\n" << t.screenText();
  EXPECT_EQ(WEXITSTATUS(*status), 101) << t.screenText();
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
  EXPECT_TRUE(t.waitForText("Runtime error 101 at write of file \"dictiona\".")) << t.screenText();
  EXPECT_EQ(fs::file_size(folder.path / "dictiona"), 0u);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"TP", "WORDS", "dictiona"}));
}

}  // namespace
}  // namespace pf::e2e
