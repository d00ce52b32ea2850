// What the audio device costs the programs, measured from outside in a
// pseudo-terminal: the time to the first frame with no audio device and
// with one (SDL's dummy driver), interleaved starts, median and worst; the
// CPU share and the wakeups (context switches of every thread, from /proc)
// while the game waits in silence, just after a key and once the silence
// has lasted; the peak memory of the viewer and of the game; the length of
// each tone call on the real clock, with the device open, and reopened
// after a lasting silence.
//
// Usage: audio_bench [PENTAFLASH SHOWDOCS TONE_CALL_PROBE] (by default the
// programs of this build; another build's, for a side-by-side comparison).
// BASELINE_PENTAFLASH names another build's game to start in turn with this
// one for the first frame.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_harness.h"
#include "process_watch.h"
#include "pty_terminal.h"

namespace pf::bench {
namespace {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtyTerminal;

std::string pentaflash = PENTAFLASH_BIN;
std::string showdocs = SHOWDOCS_BIN;
std::string toneProbe = TONE_CALL_PROBE_BIN;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

PtyOptions optionsFor(const std::string& program, const GameFolder& folder,
                      const std::string& driver) {
  PtyOptions options = optionsFor(program, folder);
  // The terminal harness picks the dummy driver unless told otherwise; an
  // empty name lets SDL try its drivers in turn, as on a player's machine.
  options.env = {"SDL_AUDIODRIVER=" + (driver == "default" ? std::string() : driver)};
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
    std::string name, program, driver;
  };
  std::vector<Case> cases = {
      {"no audio device (SDL's own choice of driver)", pentaflash, "default"},
      {"a device (dummy driver)", pentaflash, "dummy"}};
  // BASELINE_PENTAFLASH: another build's game, started in turn with this one.
  if (const char* baseline = std::getenv("BASELINE_PENTAFLASH")) {
    cases.push_back({"baseline, no audio device", baseline, "default"});
    cases.push_back({"baseline, a device (dummy driver)", baseline, "dummy"});
  }
  std::map<std::string, std::vector<double>> ms;
  for (int i = 0; i < kStarts; ++i) {
    for (const auto& [name, program, driver] : cases) {
      GameFolder folder;
      double start = clockMs();
      PtyTerminal t(optionsFor(program, folder, driver));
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
  PtyTerminal t(optionsFor(pentaflash, folder, "dummy"));
  pid_t pid = findDescendant(pentaflash);
  if (pid < 0 || !spinFor(t, "INSTRUCTIONS", 20, 10000)) {
    std::cerr << "the game did not start\n";
    std::exit(1);
  }
  std::cout << "The game in silence (dummy driver, all threads):\n";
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

// --- peak memory ---

std::optional<long> peakKb(const std::string& program, const std::string& driver,
                           const std::function<void(PtyTerminal&)>& drive) {
  GameFolder folder;
  fs::path report = folder.path / "time-report";
  PtyOptions options = optionsFor(program, folder, driver);
  options.prefix = {"/usr/bin/time", "-v", "-o", report.string()};
  {
    PtyTerminal t(options);
    drive(t);
    t.send("\x03");
    t.waitExit(5000);
  }
  return peakRssKb(report);
}

void memory() {
  if (::access("/usr/bin/time", X_OK) != 0) {
    std::cout << "Peak memory: not measured (no /usr/bin/time)\n";
    return;
  }
  auto show = [](const char* what, std::optional<long> kb) {
    std::cout << "  " << what << ": "
              << (kb ? fixed(static_cast<double>(*kb) / 1024, 1) + " MB" : "not measured") << "\n";
  };
  std::cout << "Peak resident memory (GNU time -v):\n";
  show("showdocs, first page and a key", peakKb(showdocs, "dummy", [](PtyTerminal& t) {
         t.waitForText("THE KEYS", 10000);
         t.send("\r");
         t.pump(1000);
       }));
  show("pentaflash, title and name prompt, device open (dummy)",
       peakKb(pentaflash, "dummy", [](PtyTerminal& t) {
         t.waitForText("INSTRUCTIONS", 10000);
         t.send("n");
         t.waitForText("TEAM 1>", 10000);
         t.pump(1000);
       }));
}

// --- tone calls ---

void toneCalls() {
  for (const char* driver : {"dummy", "disk"}) {
    GameFolder folder;
    fs::path results = folder.path / "results";
    PtyOptions options = optionsFor(toneProbe, folder, driver);
    options.env.push_back("BENCH_RESULTS=" + results.string());
    options.env.push_back("SDL_DISKAUDIOFILE=" + (folder.path / "audio.raw").string());
    PtyTerminal t(options);
    t.waitExit(60000);
    std::cout << "Tone calls on the real clock (" << driver << " driver), call length - asked:\n";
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
  ::unsetenv("SDL_AUDIODRIVER");
  const char* only = std::getenv("BENCH_ONLY");
  auto wanted = [&](const char* part) {
    return only == nullptr || std::string(only).find(part) != std::string::npos;
  };
  if (wanted("first")) firstFrame();
  if (wanted("silence")) silence();
  if (wanted("memory")) memory();
  if (wanted("tones")) toneCalls();
  return 0;
}
