// SPDX-License-Identifier: MIT
// The three programs' command line, run as built: --help and --version
// answer without a terminal, a misuse is refused with status 2, and the
// games' --mute keeps the audio device closed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "captured_run.h"
#include "game_session.h"
#include "pty_terminal.h"
#include "support/audio_test_device.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// Runs each built program with chosen arguments and checks its exit status, its output and the
// files it leaves. The kPrograms table drives the CommandLineRun tests: a row's name goes into the
// expected text, and its game flag decides whether --mute and --bell are expected. The fixture
// gives those runs an empty current folder and a home folder, so a stray file shows up. The
// MuteOption tests instead play a game in a terminal through rejectAWord, and judge it by whether
// a recording of the audio device appears.
struct Program {
  std::string name;
  std::string path;
  bool game;
};
const Program kPrograms[] = {{"pentaflash", PENTAFLASH_BIN, true},
                             {"pentaflash-quick", PENTAFLASH_QUICK_BIN, true},
                             {"showdocs", SHOWDOCS_BIN, false}};

std::string usage(const Program& p) {
  return "Usage: " + p.name + (p.game ? " [--mute] [--bell]" : "") + " [--help | --version]\n";
}

// An empty folder to start from and a home folder of its own.
class CommandLineRun : public ::testing::Test {
 protected:
  CommandLineRun() {
    fs::create_directories(here_);
    fs::create_directories(home_);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~CommandLineRun() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // XDG_DATA_HOME is given without "=", which makes runCaptured unset it. With HOME pointing at
  // home_, the tester's own settings cannot change the folder a program picks.
  CapturedRun run(const Program& p, const std::vector<std::string>& args) {
    return runCaptured(p.path, args, here_, {"HOME=" + home_.string(), "XDG_DATA_HOME"});
  }
  // The folders are shared by all programs of one test's loop, so a file left by the first also
  // fails the check for those after it.
  bool nothingWritten() { return fs::is_empty(here_) && fs::is_empty(home_); }

  // Must stay declared before here_ and home_: members are initialised in declaration order, and
  // both are built from it.
  fs::path root_ = makeTemporaryFolder("pf-cli-XXXXXX");
  fs::path here_ = root_ / "here";
  fs::path home_ = root_ / "home";
};

TEST_F(CommandLineRun, HelpShowsTheUsageTheOptionsAndTheFolder) {
  for (const Program& p : kPrograms) {
    CapturedRun r = run(p, {"--help"});
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.err, "") << p.name;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the usage line.
    EXPECT_EQ(r.out.rfind(usage(p), 0), 0u) << r.out;
    // Comparing with p.game checks both ways: the games must mention the option and showdocs must
    // not.
    EXPECT_EQ(r.out.find("--mute") != std::string::npos, p.game) << r.out;
    EXPECT_EQ(r.out.find("--bell") != std::string::npos, p.game) << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    std::string folder = (home_ / ".local/share/pentaflash").string();
    EXPECT_NE(r.out.find("This run would use: " + folder + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(nothingWritten()) << p.name;
    // Every line fits an 80-column terminal unwrapped.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1)
      EXPECT_LE(end - start, 79u) << p.name << ": \"" << r.out.substr(start, end - start) << "\"";
  }
}

TEST_F(CommandLineRun, HelpShowsControlBytesOfTheFolderAsEscapes) {
  for (const Program& p : kPrograms) {
    // Calls runCaptured directly because run() would unset XDG_DATA_HOME. The literal is split
    // before "5m" because a hex escape takes in every hex digit that follows, so "\x9b5m" would be
    // read as the one escape \x9b5.
    CapturedRun r = runCaptured(p.path, {"--help"}, here_,
                                {"HOME=" + home_.string(),
                                 "XDG_DATA_HOME=/tmp/\x1b[2J\x9b"
                                 "5m"});
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_NE(r.out.find("This run would use: /tmp/\\x1b[2J\\x9b5m/pentaflash\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
}

TEST_F(CommandLineRun, HelpNamesTheCurrentFolderWhenItHoldsTheFiles) {
  // Both files are empty, so the expected answer cannot depend on their contents.
  writeFile(here_ / "tp", "");
  writeFile(here_ / "README.TXT", "");
  for (const Program& p : kPrograms) {
    CapturedRun r = run(p, {"--help"});
    EXPECT_NE(r.out.find("This run would use: " + here_.string() + " (the current folder)"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(CommandLineRun, VersionIsTheNameAndTheProjectsVersion) {
  for (const Program& p : kPrograms) {
    CapturedRun r = run(p, {"--version"});
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.out, p.name + " " + PENTAFLASH_VERSION + "\n");
    EXPECT_EQ(r.err, "") << p.name;
  }
}

// A help or version that cannot be written is a failure, not a success.
TEST_F(CommandLineRun, OutputThatCannotBeWrittenEndsWithStatus1) {
  for (const Program& p : kPrograms) {
    for (const char* option : {"--help", "--version"}) {
      // Every write to /dev/full fails with ENOSPC, which is where "No space left on device" comes
      // from. Standard error is still captured, so the message can be compared whole.
      CapturedRun r = runCaptured(p.path, {option}, here_, {}, "/dev/full");
      EXPECT_EQ(r.status, 1) << p.name << " " << option;
      EXPECT_EQ(r.err, p.name + ": cannot write to standard output: No space left on device\n")
          << p.name << " " << option;
    }
  }
}

TEST_F(CommandLineRun, AMisuseIsRefusedWithStatus2AndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  for (const Program& p : kPrograms) {
    std::vector<Case> cases = {{{"--bogus"}, "unknown option '--bogus'"},
                               {{"-x"}, "unknown option '-x'"},
                               {{"TP"}, "unexpected argument 'TP'"},
                               // Control bytes of an argument are shown, not sent.
                               {{"--\x1b[31mred"}, "unknown option '--\\x1b[31mred'"},
                               {{"\x1b]0;title\x07"}, "unexpected argument '\\x1b]0;title\\x07'"}};
    // The games accept --mute, so there the word after it is the misuse; for showdocs the option
    // itself is.
    if (p.game) {
      cases.push_back({{"--mute", "now"}, "unexpected argument 'now'"});
    } else {
      cases.push_back({{"--mute"}, "unknown option '--mute'"});
    }
    for (const Case& c : cases) {
      CapturedRun r = run(p, c.args);
      EXPECT_EQ(r.status, 2) << p.name << " " << c.args[0];
      EXPECT_EQ(r.out, "") << p.name << " " << c.args[0];
      // The whole text is compared. For showdocs and -x it is "showdocs: unknown option '-x'",
      // then "Usage: showdocs [--help | --version]", each on its own line.
      EXPECT_EQ(r.err, p.name + ": " + c.problem + "\n" + usage(p));
    }
    EXPECT_TRUE(nothingWritten()) << p.name;
  }
}

TEST_F(CommandLineRun, WithoutATerminalNothingIsTouched) {
  for (const Program& p : kPrograms) {
    // runCaptured connects input to /dev/null and both outputs to files, so none of the three
    // standard streams is a terminal.
    CapturedRun r = run(p, {});
    EXPECT_EQ(r.status, 1) << p.name;
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
    EXPECT_TRUE(nothingWritten()) << p.name;
  }
}

// A game that sounds a tone (the error tone of a rejected word: "qqqqq" has
// letters not on the board or repeated ones) with ALSA's file plugin
// recording whatever the audio device plays; Ctrl-C then ends it.
bool rejectAWord(const std::vector<std::string>& args, const std::string& recording,
                 std::string& screen) {
  // Locals are destroyed in reverse order, so the terminal goes before the folder its program runs
  // in.
  DataFolder folder;
  PtyOptions options;
  options.program = PENTAFLASH_QUICK_BIN;
  options.args = args;
  options.folder = folder.path.string();
  options.env = {test_audio::recordingDevice(folder.path, recording),
                 "ASAN_OPTIONS=detect_leaks=0"};
  PtyTerminal t(options);
  // Copies the screen out on success and failure alike, because the terminal is gone once this
  // function returns and the caller prints the text when its assertion fails.
  auto done = [&](bool ok) {
    screen = t.screenText();
    return ok;
  };
  if (!startGame(t, "ANN", "BOB") || !missAWord(t)) return done(false);
  t.send("\x03");
  // Any end within 10 seconds counts, whatever the wait status says; only a program still running
  // makes this false.
  return done(t.waitExit(10000).has_value());
}

// The process id keeps test processes running at the same time apart, as in "pf-mute-1234.raw".
// The file lies outside the game's folder, so the caller can still look at it after rejectAWord
// returns.
std::string recordingName(const char* what) {
  return (fs::temp_directory_path() /
          ("pf-" + std::string(what) + "-" + std::to_string(::getpid()) + ".raw"))
      .string();
}

// The recording shows what the next test's absence of one means.
TEST(MuteOption, WithoutItTheTonesReachTheAudioDevice) {
  std::string recording = recordingName("sound");
  std::string screen;
  ASSERT_TRUE(rejectAWord({}, recording, screen)) << screen;
  std::error_code error;
  EXPECT_GT(fs::file_size(recording, error), 0u) << error.message();
  fs::remove(recording, error);
}

TEST(MuteOption, TheGameNeverOpensTheAudioDevice) {
  std::string recording = recordingName("mute");
  std::string screen;
  // The word must really have been rejected first; a game that stopped earlier would also leave no
  // recording, and the check below would prove nothing.
  ASSERT_TRUE(rejectAWord({"--mute"}, recording, screen)) << screen;
  EXPECT_FALSE(fs::exists(recording));
  std::error_code error;
  // Matters only when the check above failed; removing a file that does not exist is not an error.
  fs::remove(recording, error);
}

}  // namespace
}  // namespace pf::e2e
