// SPDX-License-Identifier: MIT
// The file-size limit met by the real programs in a terminal, with the
// audio driver left to the audio library as on a player's machine. A limit
// must not stop a program from starting (the audio library writes a large
// file of its own when the device opens); it shows only at the program's
// own write: the game, started with a limit of zero, claims a word and is
// told to add it to the dictionary. The addition fails; the program must
// restore the terminal, then print the write error, exit with its number,
// and leave the dictionary and the folder as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/audio_test_device.h"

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
    std::string audioPattern = (fs::temp_directory_path() / "pf-write-fault-audio-XXXXXX").string();
    audio = ::mkdtemp(audioPattern.data());
  }
  ~GameFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::remove_all(audio, ignored);
  }
  // The audio device as on a player's machine whose sound server is on the
  // network: ALSA's PulseAudio plugin, whose client sizes its 64 MiB shared
  // memory before it looks for the server. The game leaves a network server
  // to the plugin; the one named here refuses at once (nothing listens on
  // port 1 of the loopback), so that a test run makes no sound.
  std::vector<std::string> soundServerAudio() const {
    return {test_audio::pulseDevice(audio), "PULSE_SERVER=tcp:127.0.0.1:1"};
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(path)) found.insert(entry.path().filename());
    return found;
  }
  fs::path path;
  fs::path audio;  // the audio device's configuration, apart from the game's files
};

struct StartCase {
  const char* what;
  const char* program;
  const char* firstText;  // what its first screen shows
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class StartUnderFileSizeLimit : public ::testing::TestWithParam<StartCase> {};

// A limit below the audio library's 64 MiB (as "ulimit -f 60000" sets):
// each program draws its first screen and runs on until it is stopped.
TEST_P(StartUnderFileSizeLimit, DrawsItsFirstScreen) {
  GameFolder folder;
  std::ofstream(folder.path / "readme.txt", std::ios::binary) << "the first document\r\n";
  PtyOptions options;
  options.program = GetParam().program;
  options.prefix = {"prlimit", "--fsize=" + std::to_string(60000 * 1024), "--"};
  options.folder = folder.path.string();
  options.env = folder.soundServerAudio();
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText(GetParam().firstText, 10000)) << describeStatus(t.waitExit(0)) << "\n"
                                                          << t.screenText();
  t.signal(SIGTERM);
  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)
      << describeStatus(status);
  EXPECT_EQ(t.restoreProblems(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartUnderFileSizeLimit,
    ::testing::Values(StartCase{"pentaflash", PENTAFLASH_BIN, "WOULD YOU LIKE INSTRUCTIONS"},
                      StartCase{"pentaflash_quick", PENTAFLASH_QUICK_BIN,
                                "WOULD YOU LIKE INSTRUCTIONS"},
                      StartCase{"showdocs", SHOWDOCS_BIN, "the first document"}),
    [](const auto& instance) { return std::string(instance.param.what); });

// The audio device opened under the same limit: the terminal probe plays a
// tone (its t key) and still ends by its own x key afterwards, the tone
// played or not.
TEST(ToneUnderFileSizeLimit, OpensTheDeviceWithoutEndingTheProgram) {
  GameFolder folder;
  PtyOptions options;
  options.program = TERMINAL_PROBE_BIN;
  options.prefix = {"prlimit", "--fsize=" + std::to_string(60000 * 1024), "--"};
  options.folder = folder.path.string();
  options.env = folder.soundServerAudio();
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText("READY")) << t.screenText();
  t.send("t");
  ASSERT_TRUE(t.waitForText("READY 116 ")) << t.screenText();
  t.pump(1000);  // the tone's length, and some
  t.send("x");
  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 7)
      << describeStatus(status) << "\n"
      << t.screenText();
  EXPECT_EQ(t.restoreProblems(), "");
}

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
  options.env = folder.soundServerAudio();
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
