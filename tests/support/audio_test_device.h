// SPDX-License-Identifier: MIT
// Audio devices of a test's own, never the machine's: an ALSA configuration
// written into a folder of the test (ALSA_CONFIG_PATH replaces the system's
// configuration for the program that gets it), and a PulseAudio server with
// a null sink in a runtime folder of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pf::test_audio {

namespace fs = std::filesystem;

// Writes an ALSA configuration whose default device is `device` (the body
// of a pcm definition) and returns the setting that points a program at it.
inline std::string alsaConfig(const fs::path& folder, const std::string& name,
                              const std::string& device) {
  fs::path file = folder / (name + ".asoundrc");
  std::ofstream(file) << "pcm.!default {\n" << device << "\n}\n";
  return "ALSA_CONFIG_PATH=" + file.string();
}

// A device that takes every sample and sounds none.
inline std::string nullDevice(const fs::path& folder) {
  return alsaConfig(folder, "null", "type null");
}

// A device that writes every sample it is given to `raw` (16-bit, the
// player's rate, mono) and sounds none.
inline std::string recordingDevice(const fs::path& folder, const fs::path& raw) {
  return alsaConfig(
      folder, "recording",
      "type file\nslave.pcm { type null }\nformat \"raw\"\nfile \"" + raw.string() + "\"");
}

// A sound card that is not there: opening the device fails.
inline std::string missingDevice(const fs::path& folder) {
  return alsaConfig(folder, "missing", "type hw\ncard 31");
}

// No sound server: PULSE_SERVER names a socket in the test's folder that is
// not there, so that a program given it uses ALSA's device even on a
// machine whose own server listens in $XDG_RUNTIME_DIR.
inline std::string noSoundServer(const fs::path& folder) {
  return "PULSE_SERVER=unix:" + (folder / "no-sound-server").string();
}

// The sound server named by PULSE_SERVER, through ALSA's PulseAudio plugin
// (where the program's own client finds no server).
inline std::string pulseDevice(const fs::path& folder) {
  return alsaConfig(folder, "pulse", "type pulse");
}

// A PulseAudio server of the test's own: a null sink ("test"), its socket
// and runtime files in a new folder, no configuration of the user's. Gone,
// with its folder, when the object goes.
class PulseServer {
 public:
  // Anonymous: any client may play; otherwise only one with the server's
  // cookie or of its user.
  explicit PulseServer(bool anonymous = true) : anonymous_(anonymous) {
    std::string pattern = (fs::temp_directory_path() / "pf-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    socket_ = folder_ / "native";
    restart();
  }
  ~PulseServer() {
    kill(SIGTERM);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Ends the server, by default outright (SIGKILL) as a crash would: its
  // socket file stays behind, refusing connections.
  void kill(int signal = SIGKILL) {
    if (pid_ <= 0) return;
    thaw();
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ready_ = false;
  }
  // Starts the server (again) on the same socket; true once it answers.
  bool restart() {
    kill();
    std::vector<std::string> args = {"pulseaudio",
                                     "--daemonize=no",
                                     "-n",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--log-target=file:" + (folder_ / "log").string(),
                                     "-L",
                                     "module-null-sink sink_name=test rate=48000 channels=1",
                                     "-L",
                                     std::string("module-native-protocol-unix auth-anonymous=") +
                                         (anonymous_ ? "1" : "0") + " socket=" + socket_.string()};
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin", "HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + folder_.string(),
        "XDG_CONFIG_HOME=" + folder_.string(), "PULSE_RUNTIME_PATH=" + folder_.string()};
    pid_ = spawn(args, env, "/dev/null");
    // Ready once its socket answers a client.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      if (fs::exists(socket_) && command({"pactl", "info"}) == 0) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready_;
  }

  bool ready() const { return ready_; }
  // Stops the server (SIGSTOP), as one that never answers; thaw() lets it
  // go on.
  void freeze() const {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  void thaw() const {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }
  const fs::path& folder() const { return folder_; }
  const fs::path& socket() const { return socket_; }
  // What a client of this server needs in its environment.
  std::string serverSetting() const { return "PULSE_SERVER=unix:" + socket_.string(); }
  // Starts a PulseAudio tool (pactl, parec) against this server, its output
  // into output; its process id, -1 when it could not start.
  pid_t start(std::vector<std::string> args, const fs::path& output = "/dev/null") const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + folder_.string(),
                                    "XDG_RUNTIME_DIR=" + folder_.string(), serverSetting()};
    return spawn(std::move(args), std::move(env), output);
  }
  // Runs one to its end; its exit status.
  int command(std::vector<std::string> args, const fs::path& output = "/dev/null") const {
    pid_t pid = start(std::move(args), output);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The streams playing on the server now, one line each.
  std::string sinkInputs() const {
    fs::path list = folder_ / "sink-inputs";
    command({"pactl", "list", "short", "sink-inputs"}, list);
    std::ifstream in(list);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // Starts args[0] (looked up on PATH) with exactly env, its input from
  // /dev/null, its output into output and its errors dropped; its process
  // id, or -1 when it could not start.
  static pid_t spawn(std::vector<std::string> args, std::vector<std::string> env,
                     const fs::path& output) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
  }

  bool anonymous_;
  fs::path folder_;
  fs::path socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace pf::test_audio
