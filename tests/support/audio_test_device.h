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

// The two servers that speak the PulseAudio native protocol: PulseAudio
// itself, and PipeWire's pulse server (pipewire, wireplumber and
// pipewire-pulse under a session bus of their own).
enum class ServerKind { pulseAudio, pipeWire };

// A sound server of the test's own: a null sink ("test", 48 kHz mono, the
// default sink), its socket and runtime files in a new folder, no
// configuration of the user's. Gone, with its folder and every process it
// started, when the object goes.
class PulseServer {
 public:
  // Anonymous (PulseAudio): any client may play; otherwise only one with the
  // server's cookie or of its user. PipeWire lets its own user's clients in.
  explicit PulseServer(bool anonymous = true, ServerKind kind = ServerKind::pulseAudio)
      : anonymous_(anonymous), kind_(kind) {
    std::string pattern = (fs::temp_directory_path() / "pf-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    runtime_ = kind == ServerKind::pipeWire ? folder_ / "run" : folder_;
    // Both servers make their socket in PULSE_RUNTIME_PATH.
    socket_ = runtime_ / "native";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    restart();
  }
  explicit PulseServer(ServerKind kind) : PulseServer(true, kind) {}
  ~PulseServer() {
    kill(SIGTERM);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Ends the server (every process of its group), by default outright
  // (SIGKILL) as a crash would: its socket file stays behind, refusing
  // connections.
  void kill(int signal = SIGKILL) {
    if (pid_ <= 0) return;
    thaw();
    ::kill(-pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    // The group's other processes (PipeWire's daemons, the bus) end too.
    for (int i = 0; i < 200 && ::kill(-pid_, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_ = -1;
    ready_ = false;
  }
  // Starts the server (again) on the same socket; true once it answers.
  bool restart() {
    kill();
    pid_ = kind_ == ServerKind::pipeWire ? startPipeWire() : startPulseAudio();
    // Ready once its socket answers a client.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      if (fs::exists(socket_) && command({"pactl", "info"}) == 0) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ready_ && kind_ == ServerKind::pipeWire) {
      ready_ = command({"pactl", "load-module", "module-null-sink", "sink_name=test", "rate=48000",
                        "channels=1"}) == 0 &&
               command({"pactl", "set-default-sink", "test"}) == 0;
    }
    return ready_;
  }

  bool ready() const { return ready_; }
  // Stops the server (SIGSTOP), as one that never answers; thaw() lets it
  // go on.
  void freeze() const {
    if (pid_ > 0) ::kill(-pid_, SIGSTOP);
  }
  void thaw() const {
    if (pid_ > 0) ::kill(-pid_, SIGCONT);
  }
  const fs::path& folder() const { return folder_; }
  const fs::path& socket() const { return socket_; }
  // What a client of this server needs in its environment.
  std::string serverSetting() const { return "PULSE_SERVER=unix:" + socket_.string(); }
  // Starts a PulseAudio tool (pactl, parec) against this server, its output
  // into output; its process id, -1 when it could not start.
  pid_t start(std::vector<std::string> args, const fs::path& output = "/dev/null") const {
    std::vector<std::string> env = environment();
    env.push_back(serverSetting());
    return spawn(std::move(args), std::move(env), output, false);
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
  // The server's and its tools' environment: nothing of the user's.
  std::vector<std::string> environment() const {
    return {"PATH=/usr/bin:/bin",
            "HOME=" + folder_.string(),
            "XDG_RUNTIME_DIR=" + runtime_.string(),
            "XDG_CONFIG_HOME=" + folder_.string(),
            "XDG_STATE_HOME=" + folder_.string(),
            "PULSE_RUNTIME_PATH=" + runtime_.string()};
  }
  pid_t startPulseAudio() const {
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
    return spawn(args, environment(), "/dev/null", true);
  }
  // PipeWire's daemons under a session bus of their own; the bus ends with
  // the shell, and the whole group with kill(). The bus listens in the
  // server's folder: the system's session configuration puts its socket in
  // /tmp, where a bus killed outright leaves it.
  pid_t startPipeWire() const {
    fs::path config = folder_ / "bus.conf";
    std::ofstream(config) << "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << folder_.string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    std::string log = (folder_ / "pipewire.log").string();
    return spawn({"dbus-run-session", "--config-file=" + config.string(), "--", "sh", "-c",
                  "pipewire & wireplumber & exec pipewire-pulse"},
                 environment(), log, true);
  }

  // Starts args[0] (looked up on PATH) with exactly env, its input from
  // /dev/null, its output into output and its errors dropped (a group of
  // its own when asked); its process id, or -1 when it could not start.
  static pid_t spawn(std::vector<std::string> args, std::vector<std::string> env,
                     const fs::path& output, bool group) {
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (group) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
  }

  bool anonymous_;
  ServerKind kind_;
  fs::path folder_;
  fs::path runtime_;
  fs::path socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace pf::test_audio
