// SPDX-License-Identifier: MIT
// The game's sound on real paths of the test's own: ALSA's null device and a
// PulseAudio server with a null sink, reached by the game's own client. The
// tones reach the server, and a terminal game maps no graphics library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game_session.h"
#include "pty_terminal.h"
#include "support/audio_test_device.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// The mapped files of a process whose names hold one of the given names.
std::vector<std::string> mapped(pid_t pid, const std::vector<const char*>& names) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  std::string line;
  while (std::getline(maps, line)) {
    std::string file = line.substr(line.rfind(' ') + 1);
    std::string base = file.substr(file.rfind('/') + 1);
    for (const char* name : names) {
      if (base.rfind(name, 0) == 0 && std::find(found.begin(), found.end(), file) == found.end())
        found.push_back(file);
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + " ";
  return text;
}

struct PathCase {
  const char* name;
  bool server;  // a PulseAudio server, else ALSA's null device
  // Libraries that must not be mapped while the device is open.
  std::vector<const char*> absent;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SoundPath : public ::testing::TestWithParam<PathCase> {};

// With the device open (the game opens it after its first frame), the
// process maps ALSA's library where no server listens, and no library at
// all where one does: it speaks to the server itself, so Debian's PulseAudio
// client library, which links libX11 and libxcb, is never loaded. Neither
// path maps any of a graphics stack.
TEST_P(SoundPath, TheOpenDeviceMapsNoGraphicsLibrary) {
  const PathCase& c = GetParam();
  DataFolder folder;
  std::unique_ptr<test_audio::PulseServer> server;
  PtyOptions options = quickGame(folder);
  if (c.server) {
    server = std::make_unique<test_audio::PulseServer>();
    if (!server->ready()) GTEST_SKIP() << "the PulseAudio server did not start";
    // ALSA's default is the server too, had the game fallen back on ALSA.
    options.env.push_back(test_audio::pulseDevice(folder.path));
    options.env.push_back(server->serverSetting());
  } else {
    options.env.push_back(test_audio::nullDevice(folder.path));
  }
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << t.screenText();
  pid_t pid = t.programPid();
  if (server) {
    ASSERT_TRUE(t.waitUntil([&] { return !server->sinkInputs().empty(); }, 5000))
        << "the game's stream never reached the server";
  } else {
    ASSERT_TRUE(t.waitUntil([&] { return !mapped(pid, {"libasound.so"}).empty(); }, 5000))
        << "the game did not load the audio library";
  }
  EXPECT_EQ(joined(mapped(pid, c.absent)), "");
  t.send("\x03");
  auto status = t.waitExit(3000);
  EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT)
      << describeStatus(status);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SoundPath,
    ::testing::Values(PathCase{"AlsaNullDevice",
                               false,
                               {"libX11", "libxcb", "libwayland", "libdrm", "libgbm", "libdecor",
                                "libxkbcommon", "libGL", "libEGL", "libSDL2"}},
                      PathCase{
                          "PulseAudioServer",
                          true,
                          {"libasound", "libpulse", "libX11", "libxcb", "libwayland", "libdrm",
                           "libgbm", "libdecor", "libxkbcommon", "libGL", "libEGL", "libSDL2"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The error tone of a missed word, recorded from the server's null sink:
// half a second of the square wave (861, 767, 683, 645 and 512 Hz at a fifth
// of full scale) reaches the server.
TEST(SoundServer, TheGamesTonesReachIt) {
  test_audio::PulseServer server;
  if (!server.ready()) GTEST_SKIP() << "the PulseAudio server did not start";
  DataFolder folder;
  fs::path recording = folder.path / "monitor.raw";
  pid_t recorder = server.start({"parec", "--device=test.monitor", "--raw", "--format=s16le",
                                 "--rate=48000", "--channels=1", "--latency-msec=20"},
                                recording);
  ASSERT_GT(recorder, 0) << "parec did not start";
  PtyOptions options = quickGame(folder);
  options.env.push_back(test_audio::pulseDevice(folder.path));
  options.env.push_back(server.serverSetting());
  {
    PtyTerminal t(options);
    ASSERT_TRUE(startGame(t, "ANN", "BOB"));
    ASSERT_TRUE(missAWord(t));
    t.pump(1500);  // the server's sink takes the last of it meanwhile
    t.send("\x03");
    t.waitExit(3000);
  }
  ::kill(recorder, SIGTERM);
  ::waitpid(recorder, nullptr, 0);
  std::ifstream in(recording, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  size_t loud = 0;
  for (int16_t s : samples) loud += (s > 3000 || s < -3000) ? 1 : 0;
  // Half a second of tone, give or take the edges of the stream.
  EXPECT_GE(loud, 48000u * 45 / 100) << samples.size() << " samples recorded";
  EXPECT_LE(loud, 48000u * 60 / 100) << samples.size() << " samples recorded";
}

// Where no sound server answers and none is named on the network.
enum class NoServer {
  noSocket,      // a runtime folder without the server's socket
  staleSocket,   // a socket left by a server that ended, refusing
  noRuntimeDir,  // XDG_RUNTIME_DIR unset
  pulseDefault,  // and the user's ALSA configuration makes the pulse plugin the default
};

struct FallbackCase {
  const char* name;
  NoServer setting;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class NoServerFallback : public ::testing::TestWithParam<FallbackCase> {};

// Everything in a folder, one path a line, that is under it.
std::string contents(const fs::path& folder) {
  std::string text;
  if (!fs::exists(folder)) return text;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    text += entry.path().string() + "\n";
  return text;
}

// With the system's own ALSA configuration (whose pulse hook, installed
// with PulseAudio, loads PulseAudio's client library to ask whether a
// server runs) and no sound server, the game opens ALSA's device without
// any of PulseAudio's: nothing of libpulse or what it links is mapped, no
// runtime folder is left in the temporary folder or in ~/.config, and the
// tones reach the card (a file device in the test's ~/.asoundrc stands in
// for it; where the user's default is the pulse plugin, the hardware's own
// default, its sysdefault here).
TEST_P(NoServerFallback, TheCardPlaysWithoutPulseAudiosLibraries) {
  const FallbackCase& c = GetParam();
  if (!fs::exists("/etc/alsa/conf.d/99-pulse.conf"))
    GTEST_SKIP() << "no pulse hook in /etc/alsa/conf.d (libasound2-plugins is not installed)";
  DataFolder folder;
  fs::path home = folder.path / "home", temporary = folder.path / "tmp", run = folder.path / "run";
  fs::create_directories(home);
  fs::create_directories(temporary);
  fs::create_directories(run / "pulse");
  fs::path card = folder.path / "card.raw";
  std::string cardDevice = "{\n type file\n slave.pcm { type null }\n format \"raw\"\n file \"" +
                           card.string() + "\"\n}\n";
  {
    std::ofstream asoundrc(home / ".asoundrc");
    if (c.setting == NoServer::pulseDefault) {
      asoundrc << "pcm.!default { type pulse }\npcm.!sysdefault " << cardDevice;
    } else {
      asoundrc << "pcm.!default " << cardDevice;
    }
  }
  int stale = -1;
  if (c.setting == NoServer::staleSocket) {
    stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (run / "pulse" / "native").c_str(),
                 sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }
  PtyOptions options = quickGame(folder);
  options.env.push_back("ALSA_CONFIG_PATH");  // the system's configuration
  options.env.push_back("PULSE_SERVER");
  options.env.push_back("PULSE_RUNTIME_PATH");
  options.env.push_back("HOME=" + home.string());
  options.env.push_back("XDG_CONFIG_HOME");
  options.env.push_back("TMPDIR=" + temporary.string());
  options.env.push_back(c.setting == NoServer::noRuntimeDir ? "XDG_RUNTIME_DIR"
                                                            : "XDG_RUNTIME_DIR=" + run.string());
  {
    PtyTerminal t(options);
    ASSERT_TRUE(t.waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << t.screenText();
    pid_t pid = t.programPid();
    ASSERT_TRUE(t.waitUntil([&] { return fs::exists(card); }, 5000)) << "the card was not opened";
    EXPECT_EQ(joined(mapped(pid, {"libpulse", "libX11", "libxcb", "libdbus", "libsystemd",
                                  "libsndfile", "libasound_module"})),
              "");
    ASSERT_TRUE(startGame(t, "ANN", "BOB"));
    ASSERT_TRUE(missAWord(t));
    t.pump(1500);
    t.send("\x03");
    t.waitExit(3000);
  }
  if (stale >= 0) ::close(stale);
  std::ifstream in(card, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  size_t loud = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t sample = 0;
    std::memcpy(&sample, bytes.data() + i, 2);
    loud += (sample > 3000 || sample < -3000) ? 1 : 0;
  }
  EXPECT_GE(loud, 48000u * 45 / 100) << "the error tone did not reach the card";
  EXPECT_EQ(contents(temporary), "") << "left in the temporary folder";
  EXPECT_EQ(contents(home / ".config"), "") << "left in ~/.config";
  std::string runtimeLeft = contents(run);
  if (c.setting == NoServer::staleSocket) {
    EXPECT_EQ(runtimeLeft,
              (run / "pulse").string() + "\n" + (run / "pulse" / "native").string() + "\n");
  } else {
    EXPECT_EQ(runtimeLeft, (run / "pulse").string() + "\n") << "left in the runtime folder";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, NoServerFallback,
                         ::testing::Values(FallbackCase{"NoSocket", NoServer::noSocket},
                                           FallbackCase{"StaleSocket", NoServer::staleSocket},
                                           FallbackCase{"NoRuntimeFolder", NoServer::noRuntimeDir},
                                           FallbackCase{"PulseAsTheUsersDefault",
                                                        NoServer::pulseDefault}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pf::e2e
