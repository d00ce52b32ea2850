// SPDX-License-Identifier: MIT
#include "sound/sound_server_settings.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace pf::sound_server {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own holding a socket ("run/pulse/native", as a
// server makes it), a second socket, a regular file, a symbolic link to the
// socket and nothing under the name "missing".
class Places : public ::testing::Test {
 protected:
  // The link's target is a working socket, so when the link is refused, that can only be for being
  // a link and not for leading nowhere.
  void SetUp() override {
    // mkdtemp writes the unique name over the X's in place, which is why the pattern is a string
    // that can be changed.
    std::string pattern = (fs::temp_directory_path() / "pf-server-places-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // bind creates the socket's file but not the folders above it, so they have to exist first.
    fs::create_directories(root_ / "run" / "pulse");
    bindSocket(root_ / "run" / "pulse" / "native");
    bindSocket(root_ / "other");
    std::ofstream(root_ / "file") << "not a socket";
    fs::create_symlink(root_ / "other", root_ / "link");
  }
  // Closing a bound unix socket leaves its file behind; remove_all clears those files with the
  // folder, and takes the link away without following it.
  void TearDown() override {
    for (int fd : sockets_) ::close(fd);
    fs::remove_all(root_);
  }
  std::string at(const char* name) const { return (root_ / name).string(); }
  std::string root() const { return root_.string(); }
  std::string runtime() const { return at("run"); }
  std::string native() const { return (root_ / "run" / "pulse" / "native").string(); }

 private:
  // Binding alone puts the socket's file in place. Nothing listens on it, so a connection would be
  // refused and a lookup can go only by the kind of file it finds.
  void bindSocket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the end, so the path stays
    // zero-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    sockets_.push_back(fd);
  }
  fs::path root_;
  std::vector<int> sockets_;
};

// Each case: PULSE_SERVER (with ROOT for the test's folder), whether
// XDG_RUNTIME_DIR names the folder holding pulse/native, and what is found
// ("" none, else a name under ROOT, or "native" for the runtime socket).
struct SocketCase {
  // Also the suffix of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // Null stands for an unset variable, which is passed on as null and not as an empty text.
  const char* pulseServer;
  bool runtimeDir;
  const char* found;
};

// GoogleTest finds this by the argument's namespace; without it a failing case would be shown as
// the struct's raw bytes.
void PrintTo(const SocketCase& c, std::ostream* os) { *os << c.name; }

class FindSocket : public Places, public ::testing::WithParamInterface<SocketCase> {};

TEST_P(FindSocket, FindsOnlyARealUnixSocket) {
  const SocketCase& c = GetParam();
  std::string server;
  if (c.pulseServer != nullptr) {
    server = c.pulseServer;
    // Searches from the start after each replacement, so a list naming ROOT twice gets both filled
    // in; it ends because the folder's path does not itself contain ROOT.
    for (size_t pos = server.find("ROOT"); pos != std::string::npos; pos = server.find("ROOT"))
      server.replace(pos, 4, root());
  }
  // The text runtime() returns lives until the whole call is done, so the pointer into it holds
  // for that long.
  std::string found = findSocket(c.pulseServer ? server.c_str() : nullptr,
                                 c.runtimeDir ? runtime().c_str() : nullptr);
  std::string expected = std::string(c.found) == "native" ? native()
                         : *c.found == '\0'               ? ""
                                                          : at(c.found);
  EXPECT_EQ(found, expected);
}

// Cases that set runtimeDir and still expect nothing show that a server setting without a usable
// socket does not fall back to the runtime folder; only an unset or blank one does. In
// FirstSocketOfAList the tcp entry and the missing path are passed over and ROOT/other is found.
INSTANTIATE_TEST_SUITE_P(
    SoundServerSettings, FindSocket,
    ::testing::Values(SocketCase{"RuntimeFolder", nullptr, true, "native"},
                      SocketCase{"NoSettingAtAll", nullptr, false, ""},
                      SocketCase{"EmptyServerSetting", "  ", true, "native"},
                      SocketCase{"UnixPrefix", "unix:ROOT/other", true, "other"},
                      SocketCase{"AbsolutePath", "ROOT/other", false, "other"},
                      SocketCase{"TcpAddress", "tcp:127.0.0.1:4713", true, ""},
                      SocketCase{"HostName", "soundbox", true, ""},
                      SocketCase{"MissingSocket", "unix:ROOT/missing", true, ""},
                      SocketCase{"RegularFile", "unix:ROOT/file", true, ""},
                      SocketCase{"SymbolicLink", "unix:ROOT/link", true, ""},
                      SocketCase{"RelativePath", "unix:other", true, ""},
                      SocketCase{"FirstSocketOfAList", "tcp:10.0.0.1 unix:ROOT/missing ROOT/other",
                                 true, "other"},
                      SocketCase{"ListWithoutSocket", "tcp:10.0.0.1 unix:ROOT/file", true, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Whether PULSE_SERVER names a server that only ALSA's pulse plugin can
// reach: any entry that is not a unix socket's path.
TEST(SoundServerSettings, NamesANetworkServerByAnyEntryThatIsNoSocketPath) {
  const std::pair<const char*, bool> cases[] = {
      {nullptr, false},
      {"", false},
      {"  ", false},
      {"unix:/run/user/1000/pulse/native", false},
      {"/run/user/1000/pulse/native", false},
      {"unix:/a /b", false},
      {"tcp:127.0.0.1:4713", true},
      {"tcp6:[::1]:4713", true},
      {"soundbox", true},
      {"unix:/a tcp:10.0.0.1", true},
      {"{0123abcd}unix:/a", true},
  };
  for (const auto& [setting, network] : cases)
    EXPECT_EQ(namesNetworkServer(setting), network) << (setting ? setting : "(unset)");
}

// The cookie files, in the order tried; a file too short or not a regular
// file is passed over.
class ReadCookie : public Places {
 protected:
  // Opening the stream truncates an existing file, so a second write can make a cookie shorter.
  static void write(const fs::path& file, char byte, size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, byte);
  }
  static Cookie all(uint8_t byte) {
    Cookie c;
    c.fill(byte);
    return c;
  }
};

// The files are added from the last one tried to the first, and the earlier ones stay in place, so
// each step shows the new file winning over all those below it.
TEST_F(ReadCookie, TakesTheFirstWholeCookieInOrder) {
  std::string home = at("home"), config = at("config"), named = at("named");
  EXPECT_EQ(readCookie(nullptr, nullptr, nullptr), all(0)) << "no cookie: zeros";
  write(fs::path(home) / ".pulse-cookie", 'd', 256);
  // The config folder is named here but does not exist yet, so a missing file is passed over too.
  EXPECT_EQ(readCookie(nullptr, config.c_str(), home.c_str()), all('d'));
  write(fs::path(home) / ".config/pulse/cookie", 'c', 256);
  EXPECT_EQ(readCookie(nullptr, config.c_str(), home.c_str()), all('c'));
  write(fs::path(config) / "pulse/cookie", 'b', 256);
  EXPECT_EQ(readCookie(nullptr, config.c_str(), home.c_str()), all('b'));
  // A file longer than a cookie is accepted, its surplus bytes ignored.
  write(named, 'a', 300);
  EXPECT_EQ(readCookie(named.c_str(), config.c_str(), home.c_str()), all('a'));
  // Cut from 300 bytes to 100, the named file no longer counts and the next in order, the config
  // folder's 'b', is taken.
  write(named, 'a', 100);
  EXPECT_EQ(readCookie(named.c_str(), config.c_str(), home.c_str()), all('b')) << "too short";
  EXPECT_EQ(readCookie(at("run").c_str(), nullptr, nullptr), all(0)) << "a folder";
  EXPECT_EQ(readCookie(native().c_str(), nullptr, nullptr), all(0)) << "a socket";
}

}  // namespace
}  // namespace pf::sound_server
