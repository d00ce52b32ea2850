// SPDX-License-Identifier: MIT
// The guests' forced command, `pentaflash-host --join FOLDER`, against a
// real session's folder and server: it attaches where the folder and the
// socket are the account's own and no one else's, and otherwise refuses,
// saying why, before any tmux client connects or any server starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace pf::host_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A running session without guests, and what --join makes of its folder.
class Join : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<HostRun>(folder_, withArgs({"--quick", "--mute"}));
    ASSERT_TRUE(host_->waitServer()) << host_->terminal().screenText();
    session_ = host_->sessionFolders().at(0);
    server_ = host_->serverPid();
  }

  // --join without a terminal, from the scratch folder.
  RunResult join(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder_.path(),
                                     PENTAFLASH_HOST_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, 10000, {"HOME=" + (folder_ / "home")});
  }

  // --join in a terminal of its own, as a guest's login runs it.
  std::unique_ptr<e2e::PtyTerminal> joinInTerminal(const std::vector<std::string>& args) const {
    e2e::PtyOptions options;
    options.program = PENTAFLASH_HOST_BIN;
    options.args = args;
    options.env = {"HOME=" + (folder_ / "home")};
    return std::make_unique<e2e::PtyTerminal>(options);
  }

  int clients() const {
    std::string listed = host_->tmux({"list-clients"}).output;
    return static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
  }

  ScratchFolder folder_;
  std::unique_ptr<HostRun> host_;
  std::string session_;
  pid_t server_ = 0;
};

TEST_F(Join, AttachesToTheSessionsGameAndWatchesReadOnly) {
  auto guest = joinInTerminal({"--join", session_});
  ASSERT_TRUE(guest->waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << guest->screenText();
  auto watcher = joinInTerminal({"--join", session_, "--watch"});
  ASSERT_TRUE(watcher->waitForText("WOULD YOU LIKE INSTRUCTIONS", 10000)) << watcher->screenText();
  // The host's own client, the guest's and the watcher's, which alone is
  // read-only.
  std::string readOnly = host_->tmux({"list-clients", "-F", "#{client_readonly}"}).output;
  EXPECT_EQ(std::count(readOnly.begin(), readOnly.end(), '0'), 2) << readOnly;
  EXPECT_EQ(std::count(readOnly.begin(), readOnly.end(), '1'), 1) << readOnly;
}

// A folder made or changed so that it is not a session's own: each is
// refused with its reason, and no client reaches the server.
struct Refusal {
  const char* name;
  // Changes the session's folder or gives another one; the folder to join.
  std::function<std::string(const std::string& session, const ScratchFolder& folder)> make;
  std::string says;  // in the refusal, after "pentaflash-host: "
  bool needsRoot = false;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class JoinRefuses : public Join, public ::testing::WithParamInterface<Refusal> {};

TEST_P(JoinRefuses, SayingWhyWithNoClientConnected) {
  const Refusal& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  int before = clients();
  std::string target = c.make(session_, folder_);
  RunResult refused = join({"--join", target});
  EXPECT_EQ(refused.status, 1) << refused.output;
  std::string says = c.says;
  for (auto [token, value] :
       {std::pair<std::string, std::string>{"SESSION", session_}, {"FOLDER", folder_.path()}}) {
    for (size_t at; (at = says.find(token)) != std::string::npos;)
      says.replace(at, token.size(), value);
  }
  EXPECT_EQ(refused.output, "pentaflash-host: " + says + "\n");
  EXPECT_EQ(clients(), before);
  EXPECT_TRUE(alive(server_));
}

std::string run_folder(const std::string& session) { return session.substr(0, session.rfind('/')); }

INSTANTIATE_TEST_SUITE_P(
    Folders, JoinRefuses,
    ::testing::Values(
        Refusal{"folder_gone",
                [](const std::string& s, const ScratchFolder&) { return s + ".gone"; },
                "this game is over"},
        Refusal{"folder_a_link",
                [](const std::string& s, const ScratchFolder&) {
                  fs::create_symlink(s, s + ".link");
                  return s + ".link";
                },
                "will not join: SESSION.link is not a folder but a symbolic link"},
        Refusal{"folder_open_to_others",
                [](const std::string& s, const ScratchFolder&) {
                  ::chmod(s.c_str(), 0755);
                  return s;
                },
                "will not join: SESSION is open to other users (mode 755)"},
        Refusal{"folder_of_another_user",
                [](const std::string& s, const ScratchFolder&) {
                  ::chown(s.c_str(), 4242, 4242);
                  return s;
                },
                "will not join: SESSION belongs to another user (uid 4242)", true},
        Refusal{"folder_above_open_to_all",
                [](const std::string& s, const ScratchFolder&) {
                  ::chmod(run_folder(s).c_str(), 0777);
                  return s;
                },
                "will not join: FOLDER/run may be written by other users (mode 777)"},
        Refusal{"folder_above_shared_like_tmp",
                [](const std::string& s, const ScratchFolder&) {
                  ::chmod(run_folder(s).c_str(), 01777);
                  return s;
                },
                "will not join: FOLDER/run may be written by other users (mode 1777)"},
        Refusal{"folder_above_of_another_user",
                [](const std::string& s, const ScratchFolder&) {
                  ::chown(run_folder(s).c_str(), 4242, 4242);
                  return s;
                },
                "will not join: FOLDER/run belongs to another user (uid 4242)", true},
        Refusal{"a_link_on_the_way",
                [](const std::string& s, const ScratchFolder& f) {
                  fs::create_symlink(f / "run", f / "linked");
                  return (f / "linked") + s.substr(s.rfind('/'));
                },
                "will not join: FOLDER/linked is not a folder but a symbolic link"},
        Refusal{"not_a_plain_path",
                [](const std::string& s, const ScratchFolder&) {
                  return run_folder(s) + "/../run" + s.substr(s.rfind('/'));
                },
                "will not join: FOLDER/run/../run is not a plain path"},
        Refusal{"relative",
                [](const std::string& s, const ScratchFolder& f) {
                  return s.substr(f.path().size() + 1);
                },
                "will not join: run is not an absolute path"},
        Refusal{"socket_gone",
                [](const std::string& s, const ScratchFolder&) {
                  fs::rename(s + "/tmux", s + "/tmux.moved");
                  return s;
                },
                "will not join: SESSION/tmux does not exist"},
        Refusal{"socket_a_link",
                [](const std::string& s, const ScratchFolder&) {
                  fs::rename(s + "/tmux", s + "/tmux.real");
                  fs::create_symlink(s + "/tmux.real", s + "/tmux");
                  return s;
                },
                "will not join: SESSION/tmux is not a socket but a symbolic link"},
        Refusal{"socket_a_file",
                [](const std::string& s, const ScratchFolder&) {
                  fs::rename(s + "/tmux", s + "/tmux.moved");
                  writeFile(s + "/tmux", "", 0600);
                  return s;
                },
                "will not join: SESSION/tmux is not a socket but a regular empty file"},
        Refusal{"socket_open_to_others",
                [](const std::string& s, const ScratchFolder&) {
                  ::chmod((s + "/tmux").c_str(), 0666);
                  return s;
                },
                "will not join: SESSION/tmux is open to other users (mode 666)"},
        Refusal{"socket_of_another_user",
                [](const std::string& s, const ScratchFolder&) {
                  ::chown((s + "/tmux").c_str(), 4242, 4242);
                  return s;
                },
                "will not join: SESSION/tmux belongs to another user (uid 4242)", true}),
    [](const ::testing::TestParamInfo<Refusal>& testInfo) {
      return std::string(testInfo.param.name);
    });

// The session's folder as an ended session leaves it, with a socket no
// server listens on: the forced command starts no server, so the
// account's ~/.tmux.conf is never read.
TEST_F(Join, StartsNoServerWhereNoneListens) {
  // The host command with its cleanup, then the server, killed outright.
  ::kill(-host_->terminal().programPid(), SIGKILL);
  ASSERT_TRUE(host_->terminal().waitExit(10000).has_value());
  ::kill(server_, SIGKILL);
  for (const Process& p : descendants(server_)) ::kill(p.pid, SIGKILL);
  ASSERT_TRUE(waitGone(server_));
  ASSERT_TRUE(exists(session_ + "/tmux")) << "the socket of a server killed stays";
  std::string ran = folder_ / "configuration-read";
  writeFile(folder_ / "home/.tmux.conf", "run-shell 'touch " + ran + "'\n");
  auto guest = joinInTerminal({"--join", session_});
  std::optional<int> status = guest->waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << e2e::describeStatus(status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_TRUE(contains(joinedRows(*guest), "no server running on " + session_ + "/tmux"))
      << guest->screenText();
  guest->pump(300);
  EXPECT_FALSE(exists(ran)) << "a tmux server started and read ~/.tmux.conf";
  EXPECT_NE(run({"tmux", "-S", session_ + "/tmux", "display-message", "-p", "x"}, 10000, {"TMUX="})
                .status,
            0)
      << "a server listens on the socket";
}

struct Misuse {
  const char* name;
  std::vector<std::string> args;
  std::string says;
};
void PrintTo(const Misuse& c, std::ostream* os) { *os << c.name; }

class JoinMisused : public ::testing::TestWithParam<Misuse> {};

TEST_P(JoinMisused, IsAMisuse) {
  std::vector<std::string> argv = {PENTAFLASH_HOST_BIN};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult result = run(argv);
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_EQ(result.output.rfind("pentaflash-host: " + GetParam().says + "\nUsage: ", 0), 0u)
      << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, JoinMisused,
    ::testing::Values(
        Misuse{"no_folder", {"--join"}, "option '--join' needs a value"},
        Misuse{"another_option", {"--join", "/x", "--mute"}, "unexpected argument '--mute'"},
        Misuse{"too_many", {"--join", "/x", "--watch", "y"}, "unexpected argument 'y'"},
        Misuse{"not_first",
               {"--mute", "--join", "/x"},
               "option '--join' is only the guests' forced command"},
        Misuse{"watch_alone", {"--watch"}, "option '--watch' is only the guests' forced command"}),
    [](const ::testing::TestParamInfo<Misuse>& testInfo) {
      return std::string(testInfo.param.name);
    });

}  // namespace
}  // namespace pf::host_test
