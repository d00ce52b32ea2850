// SPDX-License-Identifier: MIT
#include "sound/sound_server_stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sound/fake_sound_server.h"
#include "sound/sound_server_packet.h"
#include "support/audio_test_device.h"

namespace pf {
namespace {

namespace fs = std::filesystem;
namespace ss = sound_server;
using Clock = std::chrono::steady_clock;
using test_audio::FakeServer;
using test_audio::Request;
using test_audio::ServerSide;

const AudioFormat kFormat{48000, 1920, 960, 480};

// Answers every request until the one with command `at`, then does `fault`.
std::function<void(ServerSide&)> faultAt(uint32_t at,
                                         std::function<void(ServerSide&, const Request&)> fault) {
  return [at, fault](ServerSide& side) {
    Request r;
    while (side.read(r)) {
      if (r.command == at) return fault(side, r);
      side.reply(r);
    }
  };
}

std::vector<uint8_t> frameOf(uint32_t length, uint32_t channel, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes;
  ss::putDescriptor(bytes, length, channel);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

void errorReply(ServerSide& side, const Request& r) {
  side.send(ss::PacketWriter(ss::kError, r.tag).u32(1).frame());  // access denied
}
void replyToAnother(ServerSide& side, const Request& r) {
  side.send(ss::PacketWriter(ss::kReply, r.tag + 7).u32(32).frame());
}
void garbledValues(ServerSide& side, const Request& r) {
  // A reply whose values are text where numbers belong.
  side.send(ss::PacketWriter(ss::kReply, r.tag).string("thirty-two").frame());
}
void hugeLength(ServerSide& side, const Request&) {
  side.send(frameOf(0x7FFFFFF0, ss::kControlChannel, {}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
void cutShort(ServerSide& side, const Request& r) {
  // A descriptor for 15 bytes and the first 10 of them, then the end.
  std::vector<uint8_t> values = {'L', 0, 0, 0, ss::kReply,
                                 'L', 0, 0, 0, static_cast<uint8_t>(r.tag)};
  side.send(frameOf(15, ss::kControlChannel, values));
}
void samplesToTheClient(ServerSide& side, const Request&) {
  side.send(frameOf(4, 0, {1, 2, 3, 4}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
void closeAtOnce(ServerSide&, const Request&) {}
// A server of a protocol version older than the client needs, which goes on
// answering every request.
void olderVersion(ServerSide& side, const Request& r) {
  side.send(ss::PacketWriter(ss::kReply, r.tag).u32(ss::kLowestServerVersion - 1).frame());
  Request next;
  while (side.read(next)) side.reply(next);
}
void neverAnswer(ServerSide& side, const Request&) {
  Request ignored;
  while (side.read(ignored)) {
  }
}
void randomBytes(ServerSide& side, const Request&) {
  std::vector<uint8_t> noise(200);
  uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  side.send(noise);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

struct RefusalCase {
  const char* name;
  uint32_t at;  // the request the server does not answer as it should
  void (*fault)(ServerSide&, const Request&);
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SoundServerRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A server that is there but does not give a stream, whatever it does
// wrong: the opening fails (no crash, no read past a buffer under the
// sanitizers), within the longest wait for a reply, and says a server
// answered, so that the player stays silent rather than trying ALSA.
TEST_P(SoundServerRefusal, OpeningFailsInTime) {
  const RefusalCase& c = GetParam();
  FakeServer server(faultAt(c.at, c.fault));
  auto start = Clock::now();
  SoundServerOpening opening = openSoundServerStream(server.socket(), {}, kFormat, "test");
  EXPECT_TRUE(opening.answered);
  EXPECT_EQ(opening.stream, nullptr);
  EXPECT_LT(Clock::now() - start, ss::kReplyWait + std::chrono::milliseconds(500));
}

INSTANTIATE_TEST_SUITE_P(
    SoundServerStream, SoundServerRefusal,
    ::testing::Values(RefusalCase{"ErrorToTheLogin", ss::kAuth, &errorReply},
                      RefusalCase{"ErrorToTheClientName", ss::kSetClientName, &errorReply},
                      RefusalCase{"ErrorToTheStream", ss::kCreatePlaybackStream, &errorReply},
                      RefusalCase{"ReplyToNoRequest", ss::kAuth, &replyToAnother},
                      RefusalCase{"GarbledValues", ss::kAuth, &garbledValues},
                      RefusalCase{"GarbledStreamReply", ss::kCreatePlaybackStream, &garbledValues},
                      RefusalCase{"HugeLength", ss::kAuth, &hugeLength},
                      RefusalCase{"PacketCutShort", ss::kCreatePlaybackStream, &cutShort},
                      RefusalCase{"SamplesToAPlayer", ss::kAuth, &samplesToTheClient},
                      RefusalCase{"RandomBytes", ss::kSetClientName, &randomBytes},
                      RefusalCase{"ClosesAtOnce", ss::kAuth, &closeAtOnce},
                      RefusalCase{"ClosesBeforeTheStream", ss::kCreatePlaybackStream, &closeAtOnce},
                      RefusalCase{"NeverAnswers", ss::kAuth, &neverAnswer},
                      RefusalCase{"OlderProtocolVersion", ss::kAuth, &olderVersion}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Nothing listening: a socket file left by a server that ended, and no
// file at all. No server answered, so ALSA's device is used instead.
TEST(SoundServerStream, NoListenerIsNoServer) {
  std::string pattern = (fs::temp_directory_path() / "pf-no-server-XXXXXX").string();
  fs::path folder = ::mkdtemp(pattern.data());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (folder / "stale").c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);  // bound, never listening: what an ended server leaves
  for (const char* name : {"stale", "missing"}) {
    SoundServerOpening opening = openSoundServerStream(folder / name, {}, kFormat, "test");
    EXPECT_FALSE(opening.answered) << name;
    EXPECT_EQ(opening.stream, nullptr) << name;
  }
  fs::remove_all(folder);
}

// Once the stream plays, the server sends one packet and then takes the
// samples without asking for more (or sends nothing at all).
void sendThenTake(ServerSide& side, const std::vector<uint8_t>& packet) {
  side.send(packet);
  Request ignored;
  while (side.read(ignored)) {
  }
}
void killed(ServerSide& side) {
  sendThenTake(side, ss::PacketWriter(ss::kPlaybackStreamKilled, ss::kNoIndex).u32(0).frame());
}
void anError(ServerSide& side) {
  sendThenTake(side, ss::PacketWriter(ss::kError, 99).u32(7).frame());
}
void goesQuiet(ServerSide& side) { sendThenTake(side, {}); }
// Valid packets the stream has no need of, without pause (requests for
// another stream's samples, news of a sink), until the client goes or for
// three seconds at most.
void floods(ServerSide& side) {
  std::vector<uint8_t> flood;
  for (int i = 0; i < 64; ++i) {
    auto other = ss::PacketWriter(ss::kRequest, ss::kNoIndex).u32(7).u32(960).frame();
    auto news = ss::PacketWriter(66, ss::kNoIndex).u32(0x10).u32(3).frame();
    flood.insert(flood.end(), other.begin(), other.end());
    flood.insert(flood.end(), news.begin(), news.end());
  }
  auto until = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < until && side.sendAll(flood)) {
  }
}

struct BreakCase {
  const char* name;
  void (*fault)(ServerSide&);  // what the server does once the stream plays
  // The longest the writes may take to fail: a server gone quiet is waited
  // for as long as room is; a flood is not waited out.
  std::chrono::milliseconds within;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class SoundServerBreak : public ::testing::TestWithParam<BreakCase> {};

// A stream that plays until the server breaks it, goes quiet or floods it:
// the write that meets it fails in time, and so does every write after it,
// at once. A flood costs the player's thread no more than its share of
// packets for one write.
TEST_P(SoundServerBreak, WritesFailForGood) {
  const BreakCase& c = GetParam();
  FakeServer server([&c](ServerSide& side) {
    Request r;
    while (side.read(r)) {
      side.reply(r);
      if (r.command == ss::kCreatePlaybackStream) break;
    }
    c.fault(side);
  });
  SoundServerOpening opening = openSoundServerStream(server.socket(), {}, kFormat, "test");
  ASSERT_NE(opening.stream, nullptr);
  std::vector<int16_t> buffer(480, 1000);
  auto start = Clock::now();
  bool failed = false;
  // Its first 3840 bytes are asked for: four buffers go, the fifth waits.
  for (int i = 0; i < 6 && !failed; ++i) failed = !opening.stream->write(buffer.data(), 480);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_TRUE(failed);
  EXPECT_LT(took, c.within) << "the writes took " << took.count() << " ms";
  start = Clock::now();
  EXPECT_FALSE(opening.stream->write(buffer.data(), 480));
  EXPECT_FALSE(opening.stream->pause());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
}

constexpr auto kRoomWaitAndSome = ss::kRoomWait + std::chrono::milliseconds(500);

INSTANTIATE_TEST_SUITE_P(SoundServerStream, SoundServerBreak,
                         ::testing::Values(BreakCase{"StreamKilled", &killed, kRoomWaitAndSome},
                                           BreakCase{"AnError", &anError, kRoomWaitAndSome},
                                           BreakCase{"GoesQuiet", &goesQuiet, kRoomWaitAndSome},
                                           BreakCase{"Floods", &floods,
                                                     std::chrono::milliseconds(500)}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A server may ask for samples before its reply names the stream's channel:
// what it asked for on that channel is room to write.
TEST(SoundServerStream, RoomAskedForAheadOfTheReplyCounts) {
  FakeServer server([](ServerSide& side) {
    Request r;
    while (side.read(r)) {
      if (r.command != ss::kCreatePlaybackStream) {
        side.reply(r);
        continue;
      }
      side.request(960);  // channel 0, before the reply
      side.send(ss::PacketWriter(ss::kReply, r.tag)
                    .u32(0)
                    .u32(0)
                    .u32(0)  // nothing asked for in the reply itself
                    .u32(15360)
                    .u32(3840)
                    .u32(1920)
                    .u32(960)
                    .frame());
    }
  });
  SoundServerOpening opening = openSoundServerStream(server.socket(), {}, kFormat, "test");
  ASSERT_NE(opening.stream, nullptr);
  std::vector<int16_t> buffer(480, 1000);
  auto start = Clock::now();
  EXPECT_TRUE(opening.stream->write(buffer.data(), 480));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

// What the client sends, as the fake server's own reader reads it: the
// login (the version and the cookie), the client's name, the stream (its
// sample format, channel map, buffer sizes, volume, flags and properties),
// the pause (cork and flush), the uncork and the stream's removal.
TEST(SoundServerStream, TheServerReadsEveryRequestAsTheProtocolSays) {
  test_audio::Recording recording;
  {
    FakeServer server(test_audio::recordingServer(recording));
    ss::Cookie cookie;
    cookie.fill(0xAB);
    SoundServerOpening opening = openSoundServerStream(server.socket(), cookie, kFormat, "tests");
    ASSERT_NE(opening.stream, nullptr);
    std::vector<int16_t> buffer(480, 1000);
    ASSERT_TRUE(opening.stream->write(buffer.data(), 480));
    ASSERT_TRUE(opening.stream->pause());
    ASSERT_TRUE(opening.stream->write(buffer.data(), 480));
    opening.stream.reset();
  }
  // The stream: sample format, channel map, the default sink (no index, no
  // name), the most it holds in bytes, not corked, the target, prebuffer and
  // least asked for, no sync group, the volume; nine flags (no remapping,
  // remixing, fixed format, rate or channels, movable, fixed rate, not
  // muted, latency as asked); its properties; seven more (volume and mute
  // not set, requests as usual, may suspend, made on a suspended sink too,
  // volume not relative, no passthrough); no list of formats.
  std::vector<std::string> stream = {
      "a" + std::to_string(std::endian::native == std::endian::big ? 4 : 3) + "/1/48000",
      "m1:0",
      "L4294967295",
      "N",
      "L15360",
      "0",
      "L3840",
      "L1920",
      "L960",
      "L0",
      "v1:65536"};
  stream.insert(stream.end(), 9, "0");
  stream.push_back("P{media.name=Tones,media.role=game}");
  stream.insert(stream.end(), 7, "0");
  stream.push_back("B0");
  std::vector<std::pair<uint32_t, std::vector<std::string>>> expected = {
      {ss::kAuth, {"L32", "x256"}},        {ss::kSetClientName, {"P{application.name=tests}"}},
      {ss::kCreatePlaybackStream, stream}, {ss::kCorkPlaybackStream, {"L0", "1"}},
      {ss::kFlushPlaybackStream, {"L0"}},  {ss::kCorkPlaybackStream, {"L0", "0"}},
      {ss::kDeletePlaybackStream, {"L0"}},
  };
  ASSERT_EQ(recording.requests.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(recording.requests[i].command, expected[i].first) << i;
    EXPECT_EQ(recording.requests[i].values, expected[i].second) << i;
  }
}

// A listener in a child process of its own, running as the given user on a
// socket in a folder of that user's; it counts the bytes a client sends it
// until the client goes (or two seconds pass).
class ListenerAs {
 public:
  explicit ListenerAs(uid_t uid) {
    std::string pattern = (fs::temp_directory_path() / "pf-listener-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    socket_ = folder_ / "native";
    if (::chown(folder_.c_str(), uid, uid) != 0 || ::pipe(ready_) != 0 || ::pipe(count_) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) serve(uid);
    ::close(ready_[1]);
    ::close(count_[1]);
    char byte = 0;
    listening_ = ::read(ready_[0], &byte, 1) == 1;
  }
  ~ListenerAs() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(ready_[0]);
    ::close(count_[0]);
    fs::remove_all(folder_);
  }
  ListenerAs(const ListenerAs&) = delete;
  ListenerAs& operator=(const ListenerAs&) = delete;
  bool listening() const { return listening_; }
  const fs::path& socket() const { return socket_; }
  // The bytes the client sent, once it has gone; -1 when none was counted.
  long bytesReceived() {
    long n = -1;
    if (::read(count_[0], &n, sizeof(n)) != sizeof(n)) return -1;
    return n;
  }

 private:
  [[noreturn]] void serve(uid_t uid) {
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 1) != 0 || ::write(ready_[1], "r", 1) != 1)
      ::_exit(1);
    int fd = ::accept(listener, nullptr, nullptr);
    long total = 0;
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    char buffer[512];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) total += n;
    if (::write(count_[1], &total, sizeof(total)) != sizeof(total)) ::_exit(1);
    ::_exit(0);
  }

  fs::path folder_;
  fs::path socket_;
  int ready_[2] = {-1, -1};
  int count_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool listening_ = false;
};

struct PeerCase {
  const char* name;
  uid_t uid;      // the listener's user
  bool loggedIn;  // the client sends it the login (its cookie)
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class SoundServerPeer : public ::testing::TestWithParam<PeerCase> {};

// The cookie goes only to a server of this user's or root's. A listener of
// another user's at the server's place is sent nothing at all, and gives no
// stream: the player stays silent (it answered, so ALSA is not tried).
TEST_P(SoundServerPeer, OnlyTheUsersOwnOrRootsServerIsSentTheCookie) {
  const PeerCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a listener as another user";
  ListenerAs listener(c.uid);
  ASSERT_TRUE(listener.listening());
  ss::Cookie cookie;
  cookie.fill(0xAB);
  SoundServerOpening opening = openSoundServerStream(listener.socket(), cookie, kFormat, "test");
  EXPECT_TRUE(opening.answered);
  EXPECT_EQ(opening.stream, nullptr);  // this listener never answers the login
  long received = listener.bytesReceived();
  if (c.loggedIn) {
    EXPECT_GE(received, static_cast<long>(ss::kCookieSize)) << "the login was not sent";
  } else {
    EXPECT_EQ(received, 0) << "another user's listener was sent the login and the cookie";
  }
}

INSTANTIATE_TEST_SUITE_P(SoundServerStream, SoundServerPeer,
                         ::testing::Values(PeerCase{"AnotherUsersListener", 4242, false},
                                           PeerCase{"RootsListener", 0, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RealServerCase {
  const char* name;
  test_audio::ServerKind kind;
  bool anonymous;  // the server lets any client in
  uint8_t cookie;  // every byte of the client's cookie (the server's is another)
};

void PrintTo(const RealServerCase& c, std::ostream* os) { *os << c.name; }

class SoundServerReal : public ::testing::TestWithParam<RealServerCase> {};

constexpr auto kPulseAudio = test_audio::ServerKind::pulseAudio;
constexpr auto kPipeWire = test_audio::ServerKind::pipeWire;

// On a real server, PulseAudio or PipeWire's pulse server, the stream is
// listed while it is open, plays on across a pause, and leaves the list when
// it closes. A server that checks its clients lets this one in by its
// user's credentials, whatever its cookie.
TEST_P(SoundServerReal, StreamsAndLeavesNoTrace) {
  const RealServerCase& c = GetParam();
  test_audio::PulseServer server(c.anonymous, c.kind);
  if (!server.ready()) GTEST_SKIP() << c.name << ": the server did not start";
  ss::Cookie cookie;
  cookie.fill(c.cookie);
  SoundServerOpening opening = openSoundServerStream(server.socket(), cookie, kFormat, "tests");
  ASSERT_TRUE(opening.answered);
  ASSERT_NE(opening.stream, nullptr);
  EXPECT_GE(opening.stream->bufferSamples(), kFormat.latencySamples / 2);
  EXPECT_NE(server.sinkInputs(), "");
  std::vector<int16_t> buffer(480, 1000);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(opening.stream->write(buffer.data(), 480)) << i;
  ASSERT_TRUE(opening.stream->pause());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(opening.stream->write(buffer.data(), 480)) << i;
  opening.stream.reset();
  EXPECT_EQ(server.sinkInputs(), "");
}

INSTANTIATE_TEST_SUITE_P(
    SoundServerStream, SoundServerReal,
    ::testing::Values(RealServerCase{"AnonymousServer", kPulseAudio, true, 0},
                      RealServerCase{"WrongCookieSameUser", kPulseAudio, false, 0xAB},
                      RealServerCase{"PipeWireWrongCookie", kPipeWire, false, 0xAB}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pf
