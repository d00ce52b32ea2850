// SPDX-License-Identifier: MIT
#include "sound/tone_player.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/simulated_platform.h"
#include "console/tones.h"
#include "sound/fake_sound_server.h"
#include "sound/sound_server_packet.h"
#include "support/audio_test_device.h"

namespace pf {
namespace {

// The simulated platform's keys, with its clock and pauses on the real
// clock and its tones sent to a TonePlayer. Each change is stamped with the
// deadline of the pause before it, as an exactly punctual caller would make
// it, so the recording shows each tone as long as the program asked for
// however busy the machine is.
class WallClockPlatform : public SimulatedPlatform {
 public:
  explicit WallClockPlatform(TonePlayer& player) : player_(player) {}
  uint64_t nowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(TonePlayer::Clock::now() - base_)
            .count());
  }
  void sleepUntil(uint64_t deadlineMs) override {
    deadline_ = base_ + std::chrono::milliseconds(deadlineMs);
    std::this_thread::sleep_until(deadline_);
  }
  void tone(int hz) override { player_.play(hz, deadline_); }

 private:
  TonePlayer& player_;
  TonePlayer::Clock::time_point base_ = TonePlayer::Clock::now();
  TonePlayer::Clock::time_point deadline_ = base_;
};

// Sets an environment variable for the lifetime of the object.
// Sets an environment variable from a NAME=VALUE setting for the lifetime
// of the object.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::string& setting) : name_(setting.substr(0, setting.find('='))) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old, had_ = true;
    ::setenv(name_.c_str(), setting.substr(setting.find('=') + 1).c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// A folder of the test's own for its device configurations and recordings,
// removed with everything in it.
class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pf-tones-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A stretch of the recording: a tone of hz hertz (0: silence) and its length.
struct Stretch {
  double hz = 0;
  double ms = 0;
};

constexpr double kRate = TonePlayer::kSampleRate;

// Splits a recording into stretches of silence and of steady pitch, the
// pitch measured from the spacing of the wave's sign changes.
std::vector<Stretch> stretches(const std::vector<int16_t>& samples) {
  std::vector<Stretch> out;
  size_t i = 0;
  while (i < samples.size()) {
    size_t start = i;
    if (samples[i] == 0) {
      while (i < samples.size() && samples[i] == 0) ++i;
      out.push_back({0, (i - start) * 1000.0 / kRate});
      continue;
    }
    // Half-periods: runs of one sign.
    std::vector<size_t> runs;
    while (i < samples.size() && samples[i] != 0) {
      size_t runStart = i;
      bool positive = samples[i] > 0;
      while (i < samples.size() && samples[i] != 0 && (samples[i] > 0) == positive) ++i;
      runs.push_back(i - runStart);
    }
    // Group runs of about the same length; a run that differs by more than
    // 1.5 samples from its group's mean starts a new pitch.
    size_t g = 0;
    while (g < runs.size()) {
      double sum = 0;
      size_t n = 0, k = g;
      while (k < runs.size() && (n < 2 || std::abs(runs[k] - sum / n) <= 1.5)) {
        sum += runs[k];
        ++n;
        ++k;
      }
      double hz = kRate / (2 * sum / n);
      if (!out.empty() && out.back().hz > 0 && std::abs(out.back().hz - hz) < hz * 0.01) {
        out.back().ms += sum * 1000.0 / kRate;  // a stray run in the middle of a tone
      } else if (n >= 3) {
        out.push_back({hz, sum * 1000.0 / kRate});
      } else if (!out.empty()) {
        out.back().ms += sum * 1000.0 / kRate;  // the mixed run at a pitch change
      }
      g = k;
    }
  }
  return out;
}

std::string describe(const std::vector<Stretch>& found) {
  std::string text;
  for (const Stretch& s : found) {
    text += std::to_string(static_cast<int>(std::lround(s.hz))) + " Hz " +
            std::to_string(static_cast<int>(std::lround(s.ms))) + " ms; ";
  }
  return text;
}

std::vector<int16_t> readSamples(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Waits up to two seconds for the player's thread to bring cond about.
bool within2s(const std::function<bool()>& cond) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Checks a recording of toneError, 200 ms of silence and toneCorrect.
void expectErrorThenCorrect(const std::vector<int16_t>& samples) {
  std::vector<Stretch> found = stretches(samples);
  // Leading and trailing silence aside, the recording is the sequence.
  while (!found.empty() && found.front().hz == 0) found.erase(found.begin());
  while (!found.empty() && found.back().hz == 0) found.pop_back();
  const Stretch expected[] = {{861, 50},  {767, 50}, {683, 50}, {645, 50},
                              {512, 300}, {0, 200},  {988, 100}};
  ASSERT_EQ(found.size(), std::size(expected)) << describe(found);
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(found[i].hz, expected[i].hz, expected[i].hz * 0.01) << i << ": " << describe(found);
    // Each change lands at its own sample: a length is off by the half
    // period at a pitch change at most.
    EXPECT_NEAR(found[i].ms, expected[i].ms, 2) << i << ": " << describe(found);
  }
  double errorLength = 0;
  for (size_t i = 0; i < 5; ++i) errorLength += found[i].ms;
  EXPECT_NEAR(errorLength, 500, 2) << "the falling tones follow each other with no gap";
}

// The player's lead is generous here: the test's own thread may be late
// under load, and a change must reach the player before its samples do.
TonePlayer::Settings recordingSettings() {
  TonePlayer::Settings settings;
  settings.lead = std::chrono::milliseconds(50);
  return settings;
}

struct RecordingCase {
  const char* name;
  bool openAhead;       // expect() opened the device before the first tone
  const char* library;  // the audio library
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

class TonePlayerRecording : public ::testing::TestWithParam<RecordingCase> {};

// The sequences keep every step's length whether the device was open before
// the first tone, opened by it, or took longer to open than the first steps
// last: then the sound starts late rather than short.
TEST_P(TonePlayerRecording, RecordsTheToneSequencesWithoutGaps) {
  const RecordingCase& c = GetParam();
  TestFolder folder;
  std::string file = folder.file("tones.raw");
  {
    ScopedEnv device(test_audio::recordingDevice(folder.path(), file));
    ScopedEnv alsaOnly(test_audio::noSoundServer(folder.path()));
    TonePlayer::Settings settings = recordingSettings();
    settings.library = c.library;
    TonePlayer player(settings);
    if (c.openAhead) {
      player.expect();
      ASSERT_TRUE(within2s([&] { return player.deviceOpen(); })) << "the device did not open";
    }
    WallClockPlatform platform(player);
    Console con(platform);
    con.delayMs(100);
    toneError(con);
    con.delayMs(200);
    toneCorrect(con);
    con.delayMs(100);
    player.drain(1000);
    EXPECT_TRUE(player.deviceOpen());
    player.close();
    EXPECT_FALSE(player.deviceOpen());
  }
  expectErrorThenCorrect(readSamples(file));
}

INSTANTIATE_TEST_SUITE_P(
    TonePlayer, TonePlayerRecording,
    ::testing::Values(RecordingCase{"OpenedAhead", true, TonePlayer::kAudioLibrary},
                      RecordingCase{"OpenedByTheFirstTone", false, TonePlayer::kAudioLibrary},
                      RecordingCase{"OpenedSlowly", false, SLOW_OPEN_AUDIO_LIBRARY}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Error, a 200 ms pause and correct, as a punctual caller plays them.
void playErrorThenCorrect(TonePlayer& player) {
  WallClockPlatform platform(player);
  Console con(platform);
  toneError(con);
  con.delayMs(200);
  toneCorrect(con);
  con.delayMs(100);
}

// Context switches of every thread of this process but the calling one.
long otherThreadsSwitches() {
  long total = 0;
  std::string self = std::to_string(::gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

// While the device is open it takes samples every 10 ms, even in silence; a
// silence that lasts closes it, and then no thread of the player wakes at
// all. The next tone opens it again and keeps its length.
TEST(TonePlayer, ClosesTheDeviceInALastingSilenceAndReopensForTheNextTone) {
  TestFolder folder;
  auto first = std::make_unique<ScopedEnv>(test_audio::nullDevice(folder.path()));
  ScopedEnv alsaOnly(test_audio::noSoundServer(folder.path()));
  TonePlayer::Settings settings = recordingSettings();
  settings.linger = std::chrono::milliseconds(300);
  TonePlayer player(settings);
  player.play(440);
  ASSERT_TRUE(within2s([&] { return player.deviceOpen(); }));
  player.play(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(player.deviceOpen()) << "closed before the silence had lasted";
  long before = otherThreadsSwitches();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(otherThreadsSwitches() - before, 5) << "the open device takes samples";
  ASSERT_TRUE(within2s([&] { return !player.deviceOpen(); }));

  before = otherThreadsSwitches();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(otherThreadsSwitches() - before, 0) << "a thread woke in silence";

  // The next opening reads the configuration again: this one records.
  first.reset();
  std::string file = folder.file("reopen.raw");
  ScopedEnv recording(test_audio::recordingDevice(folder.path(), file));
  playErrorThenCorrect(player);
  player.drain(1000);
  player.close();
  expectErrorThenCorrect(readSamples(file));
}

// The recording split at its first silence of half a second or more: what
// came before it and what came after.
std::pair<std::vector<int16_t>, std::vector<int16_t>> splitAtLongSilence(
    const std::vector<int16_t>& samples) {
  const size_t longest = TonePlayer::kSampleRate / 2;
  size_t zeros = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    zeros = samples[i] == 0 ? zeros + 1 : 0;
    if (zeros == longest)
      return {{samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(i)},
              {samples.begin() + static_cast<std::ptrdiff_t>(i), samples.end()}};
  }
  return {samples, {}};
}

struct PauseCase {
  const char* name;
  bool soundFirst;  // a sequence sounded before the silence
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class TonePlayerPause : public ::testing::TestWithParam<PauseCase> {};

// An open device with nothing to sound (nothing since it opened, or a
// silence of a second after the tones) pauses: it stays open, no thread
// wakes, and the next sequence plays every step at its length.
TEST_P(TonePlayerPause, AnOpenDeviceInSilenceWakesNoThreadAndPlaysOnExactly) {
  const PauseCase& c = GetParam();
  TestFolder folder;
  std::string file = folder.file("paused.raw");
  {
    ScopedEnv device(test_audio::recordingDevice(folder.path(), file));
    ScopedEnv alsaOnly(test_audio::noSoundServer(folder.path()));
    TonePlayer player(recordingSettings());
    player.expect();
    ASSERT_TRUE(within2s([&] { return player.deviceOpen(); })) << "the device did not open";
    if (c.soundFirst) playErrorThenCorrect(player);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.soundFirst ? 1300 : 100));
    long before = otherThreadsSwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(otherThreadsSwitches() - before, 0) << "a thread woke in silence";
    EXPECT_TRUE(player.deviceOpen()) << "closed before the linger time";
    playErrorThenCorrect(player);
    player.drain(1000);
    player.close();
  }
  auto [first, second] = splitAtLongSilence(readSamples(file));
  if (c.soundFirst) {
    expectErrorThenCorrect(first);
    expectErrorThenCorrect(second);
  } else {
    expectErrorThenCorrect(second.empty() ? first : second);
  }
}

INSTANTIATE_TEST_SUITE_P(TonePlayer, TonePlayerPause,
                         ::testing::Values(PauseCase{"NothingSoundedSinceItOpened", false},
                                           PauseCase{"ASecondOfSilenceAfterTones", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct ServerCase {
  const char* name;
  bool openAhead;  // expect() opened the stream before the first tone
  bool twice;      // the sequence again after a silence long enough to pause
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class TonePlayerSoundServer : public ::testing::TestWithParam<ServerCase> {};

// Through a sound server the player's own client hands over exactly the
// samples of the sequences, every step at its length, opened ahead or by the
// first tone, and after the stream paused in a silence (corked and flushed,
// no thread waking, uncorked for the next tone). ALSA's device is never
// opened.
TEST_P(TonePlayerSoundServer, HandsItTheSequencesExactly) {
  const ServerCase& c = GetParam();
  test_audio::Recording recording;
  test_audio::FakeServer server(test_audio::recordingServer(recording));
  std::string alsaFile = (server.folder() / "alsa.raw").string();
  ScopedEnv toServer(server.serverSetting());
  ScopedEnv alsa(test_audio::recordingDevice(server.folder(), alsaFile));
  {
    TonePlayer player(recordingSettings());
    if (c.openAhead) {
      player.expect();
      ASSERT_TRUE(within2s([&] { return player.deviceOpen(); })) << "the stream did not open";
    }
    playErrorThenCorrect(player);
    if (c.twice) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
      long before = otherThreadsSwitches();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(otherThreadsSwitches() - before, 0) << "a thread woke in silence";
      playErrorThenCorrect(player);
    }
    player.drain(1000);
    EXPECT_FALSE(player.failed());
    player.close();
  }
  EXPECT_FALSE(std::filesystem::exists(alsaFile)) << "ALSA's device was opened";
  std::vector<uint32_t> commands = recording.takeCommands();
  auto count = [&](uint32_t command) {
    return std::count(commands.begin(), commands.end(), command);
  };
  EXPECT_EQ(count(sound_server::kCreatePlaybackStream), 1);
  EXPECT_EQ(count(sound_server::kDeletePlaybackStream), 1) << "the stream is removed on close";
  if (c.twice) {
    EXPECT_GE(count(sound_server::kFlushPlaybackStream), 1) << "no pause";
    EXPECT_EQ(count(sound_server::kCorkPlaybackStream) % 2, 0) << "corked, never uncorked";
  }
  auto [first, second] = splitAtLongSilence(recording.takeSamples());
  expectErrorThenCorrect(first);
  if (c.twice) expectErrorThenCorrect(second);
}

INSTANTIATE_TEST_SUITE_P(TonePlayer, TonePlayerSoundServer,
                         ::testing::Values(ServerCase{"OpenedAhead", true, false},
                                           ServerCase{"OpenedByTheFirstTone", false, false},
                                           ServerCase{"AfterAPause", false, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct NoServerCase {
  const char* name;
  const char* server;  // PULSE_SERVER, FOLDER standing for the test's folder
};

void PrintTo(const NoServerCase& c, std::ostream* os) { *os << c.name; }

class TonePlayerNoServer : public ::testing::TestWithParam<NoServerCase> {};

// Where PULSE_SERVER names no socket of a server of this user's (a socket
// that is not there, a file that is not one, a network address), the tones
// go to ALSA's device.
TEST_P(TonePlayerNoServer, PlaysOnAlsasDevice) {
  const NoServerCase& c = GetParam();
  TestFolder folder;
  std::ofstream(folder.file("plain")) << "not a socket";
  std::string setting = c.server;
  if (size_t at = setting.find("FOLDER"); at != std::string::npos)
    setting.replace(at, 6, folder.path().string());
  std::string file = folder.file("tones.raw");
  ScopedEnv server("PULSE_SERVER=" + setting);
  ScopedEnv device(test_audio::recordingDevice(folder.path(), file));
  {
    TonePlayer player(recordingSettings());
    playErrorThenCorrect(player);
    player.drain(1000);
    EXPECT_FALSE(player.failed());
    player.close();
  }
  expectErrorThenCorrect(readSamples(file));
}

INSTANTIATE_TEST_SUITE_P(TonePlayer, TonePlayerNoServer,
                         ::testing::Values(NoServerCase{"MissingSocket", "unix:FOLDER/native"},
                                           NoServerCase{"NotASocket", "unix:FOLDER/plain"},
                                           NoServerCase{"NetworkAddress", "tcp:127.0.0.1:4713"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A server that is there but never answers (stopped): the player gives up
// on it within its wait for a reply and stays silent, never falling back on
// ALSA's device, which would play to someone else's speakers.
TEST(TonePlayer, AServerThatNeverAnswersLeavesItSilent) {
  test_audio::PulseServer server;
  if (!server.ready()) GTEST_SKIP() << "the PulseAudio server did not start";
  std::string file = (server.folder() / "alsa.raw").string();
  ScopedEnv toServer(server.serverSetting());
  ScopedEnv alsa(test_audio::recordingDevice(server.folder(), file));
  server.freeze();
  TonePlayer player;
  player.play(440);
  ASSERT_TRUE(within2s([&] { return player.failed(); }));
  player.play(0);
  EXPECT_FALSE(player.deviceOpen());
  EXPECT_EQ(player.samplesPlayed(), 0u);
  auto start = std::chrono::steady_clock::now();
  player.close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, TonePlayer::kLongestClose);
  EXPECT_FALSE(std::filesystem::exists(file)) << "ALSA's device was opened";
}

// The samples recorded from a PulseAudio server's null sink, from the
// moment the object is made until take().
class SinkRecording {
 public:
  SinkRecording(const test_audio::PulseServer& server, std::filesystem::path file)
      : file_(std::move(file)),
        pid_(server.start({"parec", "--device=test.monitor", "--raw", "--format=s16le",
                           "--rate=48000", "--channels=1", "--latency-msec=20"},
                          file_)) {}
  ~SinkRecording() { stop(); }
  SinkRecording(const SinkRecording&) = delete;
  SinkRecording& operator=(const SinkRecording&) = delete;
  // Whether the recorder runs and the server lists it, within two seconds.
  bool started(const test_audio::PulseServer& server) const {
    if (pid_ <= 0) return false;
    std::filesystem::path list = file_.parent_path() / "source-outputs";
    return within2s([&] {
      server.command({"pactl", "list", "short", "source-outputs"}, list);
      return std::filesystem::file_size(list) > 0;
    });
  }
  std::vector<int16_t> take() {
    stop();
    return readSamples(file_.string());
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::filesystem::path file_;
  pid_t pid_;
};

// How much of a recording is the tones' square wave (at a fifth of full
// scale), in milliseconds.
double loudMs(const std::vector<int16_t>& samples) {
  size_t loud = 0;
  for (int16_t s : samples) loud += (s > 3000 || s < -3000) ? 1 : 0;
  return loud * 1000.0 / TonePlayer::kSampleRate;
}

// A sound server killed under the game and started again: the stream that
// broke is given up, the game stays silent meanwhile (ALSA's device is
// missing here, as on a desktop whose card the server holds), and the first
// tone sequence once the pause since the last try has passed reaches the
// new server whole.
TEST(TonePlayer, ASoundServerKilledAndStartedAgainIsHeardAgain) {
  test_audio::PulseServer server;
  if (!server.ready()) GTEST_SKIP() << "the PulseAudio server did not start";
  ScopedEnv toServer(server.serverSetting());
  ScopedEnv alsa(test_audio::missingDevice(server.folder()));
  TonePlayer player(recordingSettings());
  playErrorThenCorrect(player);
  player.drain(1000);
  ASSERT_FALSE(player.failed()) << "the first server did not take the tones";

  server.kill();
  playErrorThenCorrect(player);  // meets the gone server
  ASSERT_TRUE(within2s([&] { return player.failed(); })) << "a stream to no server plays on";
  // The last try was at the latest when that sequence started.
  auto lastTry = TonePlayer::Clock::now();
  auto restartedAt = TonePlayer::Clock::now();
  ASSERT_TRUE(server.restart()) << "the server did not start again";
  auto restartTook = TonePlayer::Clock::now() - restartedAt;
  SinkRecording recording(server, server.folder() / "after.raw");
  ASSERT_TRUE(recording.started(server));
  std::this_thread::sleep_until(lastTry + TonePlayer::kRetryPause + std::chrono::milliseconds(100));
  auto heardFrom = TonePlayer::Clock::now();
  playErrorThenCorrect(player);
  player.drain(1000);
  EXPECT_FALSE(player.failed());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sink's last samples
  std::vector<int16_t> samples = recording.take();
  // toneError and toneCorrect: 600 ms of tone, give or take the edges.
  EXPECT_NEAR(loudMs(samples), 600, 30)
      << samples.size() << " samples recorded; the server took "
      << std::chrono::duration_cast<std::chrono::milliseconds>(restartTook).count()
      << " ms to start again";
  ::testing::Test::RecordProperty(
      "reconnected_sequence_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                         TonePlayer::Clock::now() - heardFrom)
                         .count()));
  player.close();
}

// An output that keeps failing is tried again at most once per pause,
// however many sequences ask, and only by a sequence: a server that
// refuses every stream, sequences every 200 ms for 4.5 s, sees two logins
// (the first, and one retry after the pause), where it would otherwise see
// one or one per sequence.
TEST(TonePlayer, AFailingOutputIsTriedAgainOncePerPause) {
  std::atomic<int> logins{0};
  test_audio::FakeServer server([&logins](test_audio::ServerSide& side) {
    test_audio::Request r;
    if (!side.read(r)) return;
    logins.fetch_add(1);
    side.send(sound_server::PacketWriter(sound_server::kError, r.tag).u32(1).frame());
  });
  TestFolder folder;
  ScopedEnv toServer(server.serverSetting());
  ScopedEnv alsa(test_audio::nullDevice(folder.path()));
  TonePlayer player(recordingSettings());
  auto start = TonePlayer::Clock::now();
  while (TonePlayer::Clock::now() - start < std::chrono::milliseconds(4500)) {
    player.play(440);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    player.play(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  EXPECT_TRUE(player.failed());
  EXPECT_EQ(logins.load(), 2);
  player.close();
}

struct RealServerCase {
  const char* name;
  test_audio::ServerKind kind;
};

void PrintTo(const RealServerCase& c, std::ostream* os) { *os << c.name; }

class TonePlayerRealServer : public ::testing::TestWithParam<RealServerCase> {};

// On each server that speaks the protocol, PulseAudio and PipeWire's pulse
// server, the sequences recorded from its null sink keep every step at its
// length; the stream is listed while it plays and gone once the player
// closes.
TEST_P(TonePlayerRealServer, ItsSinkRecordsTheSequencesExactly) {
  const RealServerCase& c = GetParam();
  test_audio::PulseServer server(true, c.kind);
  if (!server.ready())
    GTEST_SKIP() << c.name << " did not start (for PipeWire: pipewire-pulse, wireplumber and "
                 << "dbus-daemon, which scripts/test.sh installs)";
  SinkRecording recording(server, server.folder() / "sink.raw");
  ASSERT_TRUE(recording.started(server));
  ScopedEnv toServer(server.serverSetting());
  ScopedEnv alsa(test_audio::missingDevice(server.folder()));
  // PulseAudio's monitor passes on nothing of the sink for about its first
  // second. The stream opens at the first tone: a stream uncorked after a
  // pause loses its first tens of milliseconds to the monitor of
  // PulseAudio's null sink (it rewinds what the monitor has already sent).
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  TonePlayer player(recordingSettings());
  playErrorThenCorrect(player);
  player.drain(1000);
  EXPECT_NE(server.sinkInputs(), "");
  EXPECT_FALSE(player.failed());
  player.close();
  EXPECT_TRUE(within2s([&] { return server.sinkInputs().empty(); })) << server.sinkInputs();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sink's last samples
  expectErrorThenCorrect(recording.take());
}

INSTANTIATE_TEST_SUITE_P(
    TonePlayer, TonePlayerRealServer,
    ::testing::Values(RealServerCase{"PulseAudio", test_audio::ServerKind::pulseAudio},
                      RealServerCase{"PipeWire", test_audio::ServerKind::pipeWire}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// drain() returns once the device has taken the last change asked for.
TEST(TonePlayer, DrainWaitsUntilTheDeviceHasTakenTheLastChange) {
  TestFolder folder;
  {
    ScopedEnv device(test_audio::nullDevice(folder.path()));
    ScopedEnv alsaOnly(test_audio::noSoundServer(folder.path()));
    TonePlayer player;
    player.expect();
    ASSERT_TRUE(within2s([&] { return player.deviceOpen(); }));
    uint64_t before = player.samplesPlayed();
    auto now = TonePlayer::Clock::now();
    player.play(440, now);
    player.play(0, now + std::chrono::milliseconds(100));
    player.drain(2000);
    // From about now to the silence's start and one buffer more.
    EXPECT_GE(player.samplesPlayed() - before, 110u * TonePlayer::kSampleRate / 1000);
  }
}

struct SilentCase {
  const char* name;
  const char* library;
  std::string (*device)(const std::filesystem::path& folder);
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class TonePlayerSilent : public ::testing::TestWithParam<SilentCase> {};

// Without the audio library, or with no device, every call returns at once
// and nothing sounds, for good.
TEST_P(TonePlayerSilent, PlaysOnSilently) {
  const SilentCase& c = GetParam();
  TestFolder folder;
  ScopedEnv device(c.device(folder.path()));
  ScopedEnv alsaOnly(test_audio::noSoundServer(folder.path()));
  TonePlayer::Settings settings;
  settings.library = c.library;
  TonePlayer player(settings);
  player.play(440);
  EXPECT_EQ(player.playing(), 440);
  ASSERT_TRUE(within2s([&] { return player.failed(); }));
  EXPECT_FALSE(player.deviceOpen());
  player.play(0);
  player.expect();
  player.drain();  // returns at once
  EXPECT_FALSE(player.deviceOpen());
  EXPECT_EQ(player.samplesPlayed(), 0u);
  player.close();
}

INSTANTIATE_TEST_SUITE_P(TonePlayer, TonePlayerSilent,
                         ::testing::Values(SilentCase{"NoLibrary", "libno-such-audio.so.0",
                                                      &test_audio::nullDevice},
                                           SilentCase{"NoDevice", TonePlayer::kAudioLibrary,
                                                      &test_audio::missingDevice}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

bool libraryLoaded() {
  void* handle = ::dlopen(TonePlayer::kAudioLibrary, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

// In a process of its own: the library is not loaded at first; with the
// sound off, neither tones nor expect() load it; with it on, expect() does,
// on the player's thread. Ends the process with 0 when all of that holds,
// and says what did not otherwise.
[[noreturn]] void checkLoadingInThisProcess() {
  const char* fault = nullptr;
  {
    TestFolder folder;
    ScopedEnv device(test_audio::nullDevice(folder.path()));
    ScopedEnv alsaOnly(test_audio::noSoundServer(folder.path()));
    TonePlayer::Settings off;
    off.sound = false;
    if (libraryLoaded()) fault = "the library was loaded before any player";
    if (fault == nullptr) {
      TonePlayer player(off);
      player.expect();
      player.play(440);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (player.deviceOpen() || player.failed()) fault = "a player without sound used the device";
      player.play(0);
    }
    if (fault == nullptr && libraryLoaded()) fault = "a player without sound loaded the library";
    if (fault == nullptr) {
      TonePlayer player;
      if (libraryLoaded()) fault = "making a player loaded the library";
      player.expect();
      if (fault == nullptr && !within2s([&] { return player.deviceOpen(); }))
        fault = "expect() did not open the device";
      if (fault == nullptr && !libraryLoaded()) fault = "the open device's library is not loaded";
      player.close();
    }
  }
  std::fprintf(stderr, "%s\n", fault == nullptr ? "loaded only with the sound on" : fault);
  std::fflush(stderr);
  ::_exit(fault == nullptr ? 0 : 1);
}

// The process is started afresh (not forked from this one, which other
// tests may have made load the library), so the check always runs.
TEST(TonePlayer, SoundOffNeverLoadsTheAudioLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(checkLoadingInThisProcess(), ::testing::ExitedWithCode(0),
              "loaded only with the sound on");
}

}  // namespace
}  // namespace pf
