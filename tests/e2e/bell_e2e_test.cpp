// SPDX-License-Identifier: MIT
// --bell: each tone sequence also rings the terminal's bell, so that a team
// watching over tmux in another room hears that something sounded; without
// it the terminal gets no bell at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_session.h"
#include "pty_terminal.h"
#include "support/audio_test_device.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// The tone sequences in a recording: stretches of sound between silences.
int sequencesIn(const fs::path& recording) {
  std::ifstream in(recording, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  int sequences = 0;
  bool sounding = false;
  for (int16_t s : samples) {
    if (s != 0 && !sounding) ++sequences;
    sounding = s != 0;
  }
  return sequences;
}

struct BellCase {
  const char* name;
  std::vector<std::string> args;
  bool rings;
  bool sounds;
};

void PrintTo(const BellCase& c, std::ostream* os) { *os << c.name; }

class TerminalBell : public ::testing::TestWithParam<BellCase> {};

// From the title to a missed word's error tone: with --bell one bell for
// each sequence the audio device recorded (or, muted, for each that would
// have sounded); without it none.
TEST_P(TerminalBell, RingsWithEachToneSequenceOnlyWhenAsked) {
  const BellCase& c = GetParam();
  DataFolder folder;
  fs::path recording = folder.path / "tones.raw";
  PtyOptions options = quickGame(folder);
  options.args = c.args;
  options.env.push_back(test_audio::recordingDevice(folder.path, recording));
  PtyTerminal t(options);
  ASSERT_TRUE(startGame(t, "ANN", "BOB"));
  ASSERT_TRUE(missAWord(t));
  t.pump(1000);  // the error tone's end, and the sequences after it
  t.send("\x03");
  ASSERT_TRUE(t.waitExit(3000));
  int sequences = sequencesIn(recording);
  const auto bells = std::count(t.received().begin(), t.received().end(), '\a');
  if (c.sounds) {
    EXPECT_GE(sequences, 1) << "the error tone was not recorded";
  } else {
    EXPECT_FALSE(fs::exists(recording)) << "muted, yet the device opened";
  }
  if (!c.rings) {
    EXPECT_EQ(bells, 0);
  } else if (c.sounds) {
    EXPECT_EQ(bells, sequences);
  } else {
    EXPECT_GE(bells, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TerminalBell,
    ::testing::Values(BellCase{"Off", {}, false, true}, BellCase{"On", {"--bell"}, true, true},
                      BellCase{"OnAndMuted", {"--bell", "--mute"}, true, false},
                      BellCase{"OffAndMuted", {"--mute"}, false, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pf::e2e
