// SPDX-License-Identifier: MIT
// The game with an audio library that never answers: its thread stays stuck
// in the library, and every way of ending still ends the program at once,
// with the terminal restored, the report printed and the right status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

enum class Ending { bang, ctrlC, sigterm, hangUp, runtimeError };

struct HangCase {
  const char* name;
  const char* standIn;  // where the stand-in library blocks
  Ending ending;
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

class StuckAudio : public ::testing::TestWithParam<HangCase> {};

TEST_P(StuckAudio, EndingNeverWaitsOnTheAudioLibrary) {
  const HangCase& c = GetParam();
  DataFolder folder;
  if (c.ending == Ending::runtimeError) fs::remove(folder.path / "TP");
  // The stand-in under the real library's name, found first by the loader.
  fs::path libraries = folder.path / "audio-library";
  fs::create_directory(libraries);
  fs::create_symlink(STAND_IN_AUDIO_LIBRARY, libraries / "libasound.so.2");
  fs::path blocked = folder.path / "blocked";
  PtyOptions options = quickGame(folder);
  options.env.push_back("LD_LIBRARY_PATH=" + libraries.string());
  options.env.push_back(std::string("STAND_IN_AUDIO=") + c.standIn);
  options.env.push_back("STAND_IN_AUDIO_BLOCKED=" + blocked.string());
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << t.screenText();
  ASSERT_TRUE(t.waitUntil([&] { return fs::exists(blocked); }, 5000))
      << "the player's thread never reached the stand-in";

  switch (c.ending) {
    case Ending::bang:
      t.send("!");
      break;
    case Ending::ctrlC:
      t.send("\x03");
      break;
    case Ending::sigterm:
      t.signal(SIGTERM);
      break;
    case Ending::hangUp:
      t.hangUp();
      break;
    case Ending::runtimeError:
      // The round's top-ten command with no top-ten file.
      ASSERT_TRUE(startGame(t, "ANN", "BOB"));
      ASSERT_TRUE(t.waitForText("press ENTER to begin ROUND 1", 15000)) << t.screenText();
      t.send("\r");
      ASSERT_TRUE(t.waitForText("PUSH YOUR BUTTON", 15000)) << t.screenText();
      t.send("$");
      break;
  }
  // Gone within a second (the player's thread is waited on for 50 ms;
  // bench/audio.sh measures the end), where a wait on the stuck thread would
  // never end. The top-ten command draws the table's frame for about 1.5 s
  // before its open fails: that case has longer.
  auto status = t.waitExit(c.ending == Ending::runtimeError ? 5000 : 1000);
  ASSERT_TRUE(status) << "the program waits on the audio library\n" << t.screenText();
  switch (c.ending) {
    case Ending::bang:
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(status);
      break;
    case Ending::ctrlC:
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << describeStatus(status);
      break;
    case Ending::sigterm:
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << describeStatus(status);
      break;
    case Ending::hangUp:
      EXPECT_TRUE(WIFSIGNALED(*status) || WEXITSTATUS(*status) != 0) << describeStatus(status);
      return;  // no terminal left to look at
    case Ending::runtimeError:
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << describeStatus(status);
      t.pump(200);
      EXPECT_NE(t.screenText().find("Runtime error 002 at open of file \"tp\"."), std::string::npos)
          << t.screenText();
      break;
  }
  t.pump(100);
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StuckAudio,
    ::testing::Values(HangCase{"BangWhileOpening", "block-open", Ending::bang},
                      HangCase{"CtrlCWhileOpening", "block-open", Ending::ctrlC},
                      HangCase{"SigtermWhileOpening", "block-open", Ending::sigterm},
                      HangCase{"HangUpWhileOpening", "block-open", Ending::hangUp},
                      HangCase{"RuntimeErrorWhileOpening", "block-open", Ending::runtimeError},
                      HangCase{"BangWhileStarting", "block-init", Ending::bang},
                      HangCase{"CtrlCWhileStarting", "block-init", Ending::ctrlC},
                      HangCase{"SigtermWhileStarting", "block-init", Ending::sigterm},
                      HangCase{"HangUpWhileStarting", "block-init", Ending::hangUp},
                      HangCase{"RuntimeErrorWhileStarting", "block-init", Ending::runtimeError}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace pf::e2e
