// SPDX-License-Identifier: MIT
// What the audio device costs the programs, measured from outside in a
// pseudo-terminal, each audio path an ALSA configuration of the run's own:
// the time to the first frame with no audio device, with ALSA's null device
// and with a PulseAudio server of the bench's own (a null sink), interleaved
// starts, median and worst; the CPU share and the wakeups (context switches
// of every thread, from /proc) while the game waits in silence, just after a
// key and once the silence has lasted; the peak memory of the viewer and of
// whole quick games with tones on each path, and the libraries mapped
// meanwhile; the time from "!" to the process's end when the sound server
// never answers; the length of each tone call on the real clock, with the
// device open, and reopened after a lasting silence; the time sound takes
// to come back after a sound server restarts (audio_reconnect_probe.cpp).
//
// Usage: audio_bench [PENTAFLASH SHOWDOCS TONE_CALL_PROBE] (by default the
// programs of this build; another build's, for a side-by-side comparison).
// BASELINE_PENTAFLASH names another build's game to start in turn with this
// one for the first frame, BASELINE_PENTAFLASH_QUICK its quick game for the
// peak memory. PENTAFLASH_QUICK names the quick game (by default the one
// beside PENTAFLASH).
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_harness.h"
#include "process_watch.h"
#include "pty_terminal.h"
#include "tests/support/audio_test_device.h"

namespace pf::bench {
namespace {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtyTerminal;

std::string pentaflash = PENTAFLASH_BIN;
std::string showdocs = SHOWDOCS_BIN;
std::string toneProbe = TONE_CALL_PROBE_BIN;
std::string quickGame;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The audio paths.
enum class Device {
  none,    // a machine without a sound card: the device does not open
  null,    // ALSA's null device: takes the samples, sounds nothing
  file,    // ALSA's file plugin: writes them into audio.raw of the folder
  server,  // a PulseAudio server of the bench's own, spoken to by the game's own client
  // The system's own ALSA configuration (with PulseAudio's hook, as the
  // test packages install it) and no sound server: XDG_RUNTIME_DIR unset, a
  // HOME of the run's own whose ~/.asoundrc makes ALSA's null device the
  // default, standing in for a card.
  systemNoServer,
};

const char* deviceName(Device device) {
  switch (device) {
    case Device::none:
      return "no audio device";
    case Device::null:
      return "ALSA null device";
    case Device::file:
      return "ALSA file plugin";
    case Device::server:
      return "PulseAudio server (null sink)";
    case Device::systemNoServer:
      break;
  }
  return "system ALSA configuration, no sound server";
}

// One server for the whole run, started when first wanted.
const test_audio::PulseServer& soundServer() {
  static test_audio::PulseServer server;
  if (!server.ready()) {
    std::cerr << "the PulseAudio server did not start\n";
    std::exit(1);
  }
  return server;
}

PtyOptions optionsFor(const std::string& program, const GameFolder& folder, Device device) {
  PtyOptions options = optionsFor(program, folder);
  switch (device) {
    case Device::none:
      options.env = {test_audio::missingDevice(folder.path)};
      break;
    case Device::null:
      options.env = {test_audio::nullDevice(folder.path)};
      break;
    case Device::file:
      options.env = {test_audio::recordingDevice(folder.path, folder.file("audio.raw"))};
      break;
    case Device::server:
      options.env = {test_audio::pulseDevice(folder.path), soundServer().serverSetting()};
      break;
    case Device::systemNoServer: {
      fs::create_directories(folder.path / "home");
      fs::create_directories(folder.path / "tmp");
      std::ofstream(folder.path / "home" / ".asoundrc") << "pcm.!default { type null }\n";
      options.env = {"ALSA_CONFIG_PATH",
                     "PULSE_SERVER",
                     "XDG_RUNTIME_DIR",
                     "XDG_CONFIG_HOME",
                     "HOME=" + (folder.path / "home").string(),
                     "TMPDIR=" + (folder.path / "tmp").string()};
      break;
    }
  }
  return options;
}

bool spinFor(PtyTerminal& t, const std::string& text, int row, double timeoutMs) {
  double start = clockMs();
  while (t.row(row).find(text) == std::string::npos) {
    t.pump(0);
    if (clockMs() - start > timeoutMs) return false;
  }
  return true;
}

// Per thread: context switches (each one a wakeup) and time on a CPU.
struct ThreadCounts {
  int64_t switches = 0;
  int64_t cpuNs = 0;
};

std::map<std::string, ThreadCounts> threadCounts(pid_t pid) {
  std::map<std::string, ThreadCounts> out;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    ThreadCounts& c = out[task.path().filename().string()];
    std::istringstream status(readFile(task.path() / "status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        c.switches += std::stoll(line.substr(line.find(':') + 1));
    }
    std::istringstream(readFile(task.path() / "schedstat")) >> c.cpuNs;
  }
  return out;
}

// --- first frame ---

void firstFrame() {
  const int kStarts = 9;
  struct Case {
    std::string name, program;
    Device device;
  };
  std::vector<Case> cases;
  for (Device d : {Device::none, Device::null, Device::server})
    cases.push_back({deviceName(d), pentaflash, d});
  // BASELINE_PENTAFLASH: another build's game, started in turn with this one.
  if (const char* baseline = std::getenv("BASELINE_PENTAFLASH")) {
    for (Device d : {Device::none, Device::null, Device::server})
      cases.push_back({std::string("baseline, ") + deviceName(d), baseline, d});
  }
  // The server starts before the first start is timed, not inside it.
  soundServer();
  std::map<std::string, std::vector<double>> ms;
  for (int i = 0; i < kStarts; ++i) {
    for (const auto& [name, program, device] : cases) {
      GameFolder folder;
      double start = clockMs();
      PtyTerminal t(optionsFor(program, folder, device));
      if (!spinFor(t, "INSTRUCTIONS", 20, 10000)) {
        std::cerr << "no title screen\n" << t.screenText();
        std::exit(1);
      }
      ms[name].push_back(clockMs() - start);
      t.send("!");
      t.waitExit(5000);
    }
  }
  std::cout << "First frame (title shown), " << kStarts << " interleaved starts each:\n";
  for (const auto& c : cases) {
    const auto& v = ms[c.name];
    std::cout << "  " << c.name << ": median " << fixed(median(v), 1) << " ms, worst "
              << fixed(*std::max_element(v.begin(), v.end()), 1) << " ms\n";
  }
}

// --- CPU and wakeups while silent ---

// CPU share and wakeups of every thread over fromMs to toMs after sinceMs,
// reading the program's output meanwhile. A thread that ends within the
// window takes its counts with it: the window counts what the threads alive
// at its end did in it (a thread started meanwhile counts from zero).
void window(PtyTerminal& t, pid_t pid, double sinceMs, double fromMs, double toMs,
            const std::string& what) {
  while (clockMs() < sinceMs + fromMs) t.pump(20);
  auto before = threadCounts(pid);
  double t0 = clockMs();
  while (clockMs() < sinceMs + toMs) t.pump(20);
  auto after = threadCounts(pid);
  double seconds = (clockMs() - t0) / 1000;
  int64_t switched = 0, cpuNs = 0;
  for (const auto& [tid, c] : after) {
    auto was = before.find(tid);
    switched += c.switches - (was == before.end() ? 0 : was->second.switches);
    cpuNs += c.cpuNs - (was == before.end() ? 0 : was->second.cpuNs);
  }
  double cpu = static_cast<double>(cpuNs) / 1e9 / seconds * 100;
  std::cout << "  " << fixed(fromMs / 1000, 1) << "-" << fixed(toMs / 1000, 1) << " s after "
            << what << ": " << fixed(cpu, 3) << "% of a core, "
            << fixed(static_cast<double>(switched) / seconds, 1) << " wakeups/s, threads "
            << before.size() << " then " << after.size() << "\n";
}

void expectText(PtyTerminal& t, const std::string& text) {
  if (!t.waitForText(text, 15000)) {
    std::cerr << "no \"" << text << "\" on the screen\n" << t.screenText();
    std::exit(1);
  }
}

void silence() {
  GameFolder folder;
  PtyTerminal t(optionsFor(pentaflash, folder, Device::null));
  pid_t pid = findDescendant(pentaflash);
  if (pid < 0 || !spinFor(t, "INSTRUCTIONS", 20, 10000)) {
    std::cerr << "the game did not start\n";
    std::exit(1);
  }
  std::cout << "The game in silence (ALSA null device, all threads):\n";
  double keyAt = clockMs();
  t.send("n");
  expectText(t, "TEAM 1>");
  window(t, pid, keyAt, 500, 3500, "a key, waiting for a name");
  window(t, pid, keyAt, 6000, 16000, "a key, waiting for a name");
  t.send("ALPHA\r");
  expectText(t, "TEAM 2>");
  t.send("BRAVO\r");
  expectText(t, "(Y/N)");
  t.send("y");
  expectText(t, "ROUND 1");
  keyAt = clockMs();
  t.send("\r");
  expectText(t, "PUSH YOUR BUTTON");
  window(t, pid, keyAt, 6000, 16000, "the round's start, dealing letters");
  t.send("\x03");
  t.waitExit(5000);
}

// --- peak memory and mapped libraries ---

std::optional<long> peakKb(const std::string& program, Device device,
                           const std::vector<std::string>& args,
                           const std::function<void(PtyTerminal&, pid_t)>& drive) {
  GameFolder folder;
  fs::path report = folder.path / "time-report";
  PtyOptions options = optionsFor(program, folder, device);
  options.args = args;
  options.prefix = {"/usr/bin/time", "-v", "-o", report.string()};
  {
    PtyTerminal t(options);
    drive(t, findDescendant(program));
    t.send("\x03");
    t.waitExit(5000);
  }
  return peakRssKb(report);
}

// The graphics and audio libraries among those the process maps: the ones
// a terminal game should not map, and ALSA's and the sound server's client
// libraries, to show which path was taken.
std::set<std::string> notedLibraries(pid_t pid) {
  std::set<std::string> found;
  std::istringstream maps(readFile("/proc/" + std::to_string(pid) + "/maps"));
  std::string line;
  while (std::getline(maps, line)) {
    for (const char* name :
         {"libX11", "libxcb", "libwayland", "libdrm", "libgbm", "libdecor", "libxkbcommon", "libGL",
          "libEGL", "libasound", "libpulse", "libdbus", "libsndfile"}) {
      auto at = line.find(std::string("/") + name);
      if (at != std::string::npos) found.insert(line.substr(line.rfind('/') + 1));
    }
  }
  return found;
}

// Every shared library the process maps, by file name.
std::set<std::string> allLibraries(pid_t pid) {
  std::set<std::string> found;
  std::istringstream maps(readFile("/proc/" + std::to_string(pid) + "/maps"));
  std::string line;
  while (std::getline(maps, line)) {
    std::string file = line.substr(line.rfind(' ') + 1);
    if (file.find(".so") != std::string::npos) found.insert(file.substr(file.rfind('/') + 1));
  }
  return found;
}

void expectText(PtyTerminal& t, const std::string& text);

// A whole quick game with tones: the title, both names, the first round's
// deals with three rejected claims (each sounds the error tone), then "*"
// for the goodbye and a key. Notes the libraries of notedLibraries, and all
// the libraries, mapped while the device is open.
void playQuickGameWithTones(PtyTerminal& t, pid_t pid, std::set<std::string>& graphics,
                            std::set<std::string>& libraries) {
  expectText(t, "INSTRUCTIONS");
  t.send("n");
  expectText(t, "TEAM 1>");
  t.send("ALPHA\r");
  expectText(t, "TEAM 2>");
  t.send("BRAVO\r");
  expectText(t, "(Y/N)");
  t.send("y");
  expectText(t, "press ENTER to begin ROUND 1");
  t.send("\r");
  expectText(t, "PUSH YOUR BUTTON");
  for (int claim = 0; claim < 3; ++claim) {
    t.pump(1500);
    t.send(claim % 2 == 0 ? "a" : "l");
    expectText(t, "ENTER WORD");
    t.send("qqqqq\r");
    expectText(t, "S  O  R  R  Y");
    for (const std::string& name : notedLibraries(pid)) graphics.insert(name);
    for (const std::string& name : allLibraries(pid)) libraries.insert(name);
  }
  t.pump(1500);
  t.send("*");
  expectText(t, "HAVE A NICE DAY!");
  t.send(" ");
  t.waitExit(10000);
}

void memory() {
  if (::access("/usr/bin/time", X_OK) != 0) {
    std::cout << "Peak memory: not measured (no /usr/bin/time)\n";
    return;
  }
  auto mb = [](long kb) { return fixed(static_cast<double>(kb) / 1024, 1) + " MB"; };
  std::cout << "Peak resident memory (GNU time -v):\n";
  auto viewer = peakKb(showdocs, Device::null, {}, [](PtyTerminal& t, pid_t) {
    t.waitForText("THE KEYS", 10000);
    t.send("\r");
    t.pump(1000);
  });
  std::cout << "  showdocs, first page and a key: " << (viewer ? mb(*viewer) : "not measured")
            << "\n";

  const int kGames = 7;
  struct Case {
    std::string name, program;
    Device device;
    std::vector<std::string> args;
  };
  const Device paths[] = {Device::null, Device::server, Device::systemNoServer};
  std::vector<Case> cases;
  for (Device d : paths) cases.push_back({deviceName(d), quickGame, d, {}});
  cases.push_back({"muted (--mute)", quickGame, Device::null, {"--mute"}});
  // BASELINE_PENTAFLASH_QUICK: another build's quick game, played in turn.
  if (const char* baseline = std::getenv("BASELINE_PENTAFLASH_QUICK")) {
    for (Device d : paths)
      cases.push_back({std::string("baseline, ") + deviceName(d), baseline, d, {}});
    cases.push_back({"baseline, muted (--mute)", baseline, Device::null, {"--mute"}});
  }
  std::map<std::string, std::vector<double>> kb;
  std::map<std::string, std::set<std::string>> graphics, libraries;
  for (int i = 0; i < kGames; ++i) {
    for (const Case& c : cases) {
      auto peak = peakKb(c.program, c.device, c.args, [&](PtyTerminal& t, pid_t pid) {
        playQuickGameWithTones(t, pid, graphics[c.name], libraries[c.name]);
      });
      if (peak) kb[c.name].push_back(static_cast<double>(*peak));
    }
  }
  std::cout << "  pentaflash-quick, a whole game with three error tones, " << kGames
            << " interleaved games each:\n";
  for (const Case& c : cases) {
    const auto& v = kb[c.name];
    if (v.empty()) {
      std::cout << "    " << c.name << ": not measured\n";
      continue;
    }
    std::string mapped;
    for (const std::string& name : graphics[c.name]) mapped += (mapped.empty() ? "" : ", ") + name;
    std::cout << "    " << c.name << ": median " << mb(static_cast<long>(median(v))) << ", worst "
              << mb(static_cast<long>(*std::max_element(v.begin(), v.end()))) << "; "
              << libraries[c.name].size() << " libraries mapped in all"
              << "; graphics or audio libraries among them: " << (mapped.empty() ? "none" : mapped)
              << "\n";
  }
}

// --- ending while the sound server never answers ---

// From a key that ends the game on the title (Ctrl-C, and "!", which the
// game acts on after the title's own pause) to the process's end, with a
// working server and with one that is stopped (SIGSTOP) before the game
// starts: the game's thread then waits in the library for an answer that
// never comes.
void ending() {
  const int kEnds = 9;
  const test_audio::PulseServer& server = soundServer();
  struct Case {
    const char* key;
    Device device;
    bool stuck;
    std::string name() const {
      return std::string(key[0] == '!' ? "\"!\", " : "Ctrl-C, ") +
             (stuck ? "the sound server stopped (never answers)" : deviceName(device));
    }
  };
  const Case cases[] = {{"\x03", Device::none, false},  {"\x03", Device::server, false},
                        {"\x03", Device::server, true}, {"!", Device::none, false},
                        {"!", Device::server, false},   {"!", Device::server, true}};
  std::map<std::string, std::vector<double>> ms;
  for (int i = 0; i < kEnds; ++i) {
    for (const Case& c : cases) {
      GameFolder folder;
      if (c.stuck) server.freeze();
      PtyTerminal t(optionsFor(pentaflash, folder, c.device));
      if (!spinFor(t, "INSTRUCTIONS", 20, 10000)) {
        server.thaw();
        std::cerr << "no title screen\n" << t.screenText();
        std::exit(1);
      }
      t.pump(1500);  // the device opens (or waits on the server) meanwhile
      double start = clockMs();
      t.send(c.key);
      auto status = t.waitExit(10000);
      double took = clockMs() - start;
      server.thaw();
      if (!status) {
        std::cerr << "the game did not end\n";
        std::exit(1);
      }
      ms[c.name()].push_back(took);
    }
  }
  std::cout << "From the key to the process's end (waited for in 10 ms steps), " << kEnds
            << " interleaved ends each:\n";
  for (const Case& c : cases) {
    const auto& v = ms[c.name()];
    std::cout << "  " << c.name() << ": median " << fixed(median(v), 1) << " ms, worst "
              << fixed(*std::max_element(v.begin(), v.end()), 1) << " ms\n";
  }
}

// --- tone calls ---

void toneCalls() {
  for (Device device : {Device::null, Device::file}) {
    GameFolder folder;
    fs::path results = folder.path / "results";
    PtyOptions options = optionsFor(toneProbe, folder, device);
    options.env.push_back("BENCH_RESULTS=" + results.string());
    PtyTerminal t(options);
    t.waitExit(60000);
    std::cout << "Tone calls on the real clock (" << deviceName(device)
              << "), call length - asked:\n";
    std::istringstream lines(readFile(results));
    std::string name;
    double measured, wanted;
    while (lines >> name >> measured >> wanted)
      std::cout << "  " << name << ": " << fixed(measured, 2) << " ms for " << fixed(wanted, 0)
                << " (" << (measured >= wanted ? "+" : "") << fixed(measured - wanted, 2) << ")\n";
  }
}

}  // namespace
}  // namespace pf::bench

int main(int argc, char** argv) {
  using namespace pf::bench;
  if (argc == 4) {
    pentaflash = argv[1];
    showdocs = argv[2];
    toneProbe = argv[3];
  }
  quickGame = (fs::path(pentaflash).parent_path() / "pentaflash-quick").string();
  if (const char* quick = std::getenv("PENTAFLASH_QUICK")) quickGame = quick;
  const char* only = std::getenv("BENCH_ONLY");
  auto wanted = [&](const char* part) {
    return only == nullptr || std::string(only).find(part) != std::string::npos;
  };
  if (wanted("first")) firstFrame();
  if (wanted("silence")) silence();
  if (wanted("memory")) memory();
  if (wanted("ending")) ending();
  if (wanted("tones")) toneCalls();
  // The reconnection after a server restart, measured on the tone player
  // itself by a probe of its own.
  if (wanted("reconnect")) {
    std::cout.flush();
    if (std::system(RECONNECT_PROBE_BIN) != 0) std::cout << "the reconnection probe failed\n";
  }
  return 0;
}
