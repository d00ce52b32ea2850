// What the programs cost a player and a host, measured from outside on the
// built programs in a pseudo-terminal: CPU while waiting, bytes sent to the
// terminal, the accuracy of pauses and tones on the real clock, key latency,
// start-up time and memory; and, from the simulation benchmark, the CPU time
// of a whole game. Prints one table, each figure beside its target.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_watch.h"
#include "pty_terminal.h"
#include "repaint_cost.h"

namespace pf::bench {
namespace {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtyTerminal;

// --- the table ---

struct Row {
  std::string figure, measured, target, baseline, verdict;
};
std::vector<Row> table;

void section(const std::string& title) { table.push_back({"**" + title + "**", "", "", "", ""}); }

void add(const std::string& figure, const std::string& measured, const std::string& target = "",
         const std::string& baseline = "", std::optional<bool> met = std::nullopt) {
  std::string verdict = met ? (*met ? "met" : "MISSED") : "";
  table.push_back({figure, measured, target, baseline, verdict});
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Characters, not bytes: the table holds a few non-ASCII signs.
size_t shownWidth(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void printTable() {
  const std::vector<std::string> heads = {"Figure", "Measured", "Target", "Baseline", "Verdict"};
  std::vector<size_t> width(heads.size());
  auto fields = [](const Row& r) {
    return std::vector<std::string>{r.figure, r.measured, r.target, r.baseline, r.verdict};
  };
  for (size_t i = 0; i < heads.size(); ++i) width[i] = heads[i].size();
  for (const Row& r : table) {
    auto f = fields(r);
    for (size_t i = 0; i < f.size(); ++i) width[i] = std::max(width[i], shownWidth(f[i]));
  }
  auto line = [&](const std::vector<std::string>& f) {
    std::string out = "|";
    for (size_t i = 0; i < f.size(); ++i)
      out += " " + f[i] + std::string(width[i] - shownWidth(f[i]), ' ') + " |";
    std::cout << out << "\n";
  };
  line(heads);
  std::vector<std::string> rule;
  for (size_t w : width) rule.push_back(std::string(w, '-'));
  line(rule);
  for (const Row& r : table) line(fields(r));
}

void progress(const std::string& what) { std::cerr << "bench: " << what << std::endl; }

// With BENCH_VERBOSE set, every frame of a phase is listed on standard error.
void listFrames(const std::string& phase, const std::vector<Frame>& frames) {
  if (std::getenv("BENCH_VERBOSE") == nullptr) return;
  double previous = frames.empty() ? 0 : frames.front().firstMs;
  for (const Frame& f : frames) {
    std::cerr << phase << ": at " << fixed(f.firstMs, 2) << " ms (+"
              << fixed(f.firstMs - previous, 2) << "), lasting " << fixed(f.lastMs - f.firstMs, 2)
              << " ms, " << f.bytes << " B for " << changedCells(f.before, f.after)
              << " changed cells (" << changedCellBytes(f.before, f.after) << " B needed)\n";
    previous = f.firstMs;
  }
}

// --- helpers ---

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void require(bool ok, const std::string& what, const PtyTerminal& t) {
  if (!ok) throw Failure(what + "\n" + t.screenText());
}

// A fresh folder with the delivered data files, removed afterwards.
struct GameFolder {
  GameFolder() {
    std::string pattern = (fs::temp_directory_path() / "pf-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    for (const auto& entry : fs::directory_iterator(PENTAFLASH_DATA_DIR))
      fs::copy(entry.path(), path / entry.path().filename());
  }
  ~GameFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path file(const std::string& name) const { return path / name; }
  fs::path path;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool rowsHold(const PtyTerminal& t, int y1, int y2, const std::string& text) {
  for (int y = y1; y <= y2; ++y)
    if (t.row(y).find(text) != std::string::npos) return true;
  return false;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(std::ceil(p / 100.0 * values.size())) - 1;
  return values[std::min(index, values.size() - 1)];
}

double mean(const std::vector<double>& values) {
  return values.empty() ? NAN : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// Within 1 % or 10 ms of the length, whichever allows more.
bool onTime(double measuredMs, double wantedMs) {
  return std::abs(measuredMs - wantedMs) <= std::max(10.0, wantedMs * 0.01);
}
std::string timeTarget(double wantedMs) {
  return fixed(wantedMs, 0) + " ms ± " + fixed(std::max(10.0, wantedMs * 0.01), 0);
}

// The remaining-letters count on the round screen, or -1.
int remainingCount(const Picture& p) {
  std::string digits;
  for (int x = 39; x <= 41; ++x) {
    char32_t ch = p.at(x, 23).ch;
    if (ch >= U'0' && ch <= U'9') digits.push_back(static_cast<char>(ch));
  }
  return digits.empty() ? -1 : std::stoi(digits);
}

// Frames grouped into bursts: a gap of more than gapMs starts a new one.
std::vector<std::vector<Frame>> bursts(const std::vector<Frame>& frames, double gapMs) {
  std::vector<std::vector<Frame>> out;
  for (const Frame& f : frames) {
    if (out.empty() || f.firstMs - out.back().back().lastMs > gapMs) out.emplace_back();
    out.back().push_back(f);
  }
  return out;
}

// CPU seconds per wall second over the frames' whole span.
double cpuShareOf(const std::vector<Frame>& frames) {
  if (frames.size() < 2) return NAN;
  return (frames.back().cpuAtFirstNs - frames.front().cpuAtFirstNs) / 1e6 /
         (frames.back().firstMs - frames.front().firstMs);
}

// CPU seconds per wall second in the quiet stretches between the frames.
double quietCpuShare(const std::vector<Frame>& frames) {
  double ns = 0, ms = 0;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    ns += static_cast<double>(frames[i + 1].cpuAtFirstNs - frames[i].cpuAfterNs);
    ms += frames[i + 1].firstMs - (frames[i].lastMs + Watch::kQuietMs);
  }
  return ms > 0 ? ns / 1e6 / ms : NAN;
}

void addBytes(const std::string& what, const std::vector<std::vector<Frame>>& groups) {
  if (groups.empty()) {
    add("Bytes per " + what, "no frames seen", "≤ 1.5 × changed cells");
    return;
  }
  FrameBytes total;
  for (const auto& g : groups) {
    FrameBytes b = bytesOf(g);
    total.sent += b.sent;
    total.changedCellBytes += b.changedCellBytes;
    total.fullRepaintBytes += b.fullRepaintBytes;
    total.changedCells += b.changedCells;
  }
  double n = static_cast<double>(groups.size());
  double ratio = static_cast<double>(total.sent) / static_cast<double>(total.changedCellBytes);
  add("Bytes per " + what + " (mean of " + std::to_string(groups.size()) + ")",
      fixed(total.sent / n, 0) + " B (" + fixed(ratio, 2) + " × changed cells)",
      "≤ " + fixed(1.5 * total.changedCellBytes / n, 0) + " B (1.5 × " +
          fixed(total.changedCellBytes / n, 0) + " B for " + fixed(total.changedCells / n, 0) +
          " changed cells)",
      "full repaint " + fixed(total.fullRepaintBytes / n, 0) + " B", ratio <= 1.5);
}

PtyOptions optionsFor(const std::string& program, const GameFolder& folder) {
  PtyOptions options;
  options.program = program;
  options.folder = folder.path.string();
  return options;
}

std::optional<long> peakRssKb(const fs::path& timeReport) {
  std::istringstream report(readFile(timeReport));
  std::string line;
  const std::string key = "Maximum resident set size (kbytes):";
  while (std::getline(report, line)) {
    size_t at = line.find(key);
    if (at != std::string::npos) return std::stol(line.substr(at + key.size()));
  }
  return std::nullopt;
}

const char* gnuTime() {
  for (const char* path : {"/usr/bin/time", "/bin/time"})
    if (::access(path, X_OK) == 0) return path;
  return nullptr;
}

// Through the title (no instructions), the team names and the round intro
// up to its stream; atNamePrompt runs while the first name is asked for.
void reachRoundIntro(Watch& w, const std::function<void()>& atNamePrompt = {}) {
  PtyTerminal& t = w.terminal();
  t.send("n");
  require(w.spinUntil([&] { return rowsHold(t, 1, 25, "TEAM 1>"); }, 10000), "no name prompt", t);
  if (atNamePrompt) atNamePrompt();
  t.send("ALPHA\r");
  require(w.spinUntil([&] { return rowsHold(t, 1, 25, "TEAM 2>"); }, 5000), "no team 2 prompt", t);
  t.send("BRAVO\r");
  require(w.spinUntil([&] { return rowsHold(t, 1, 25, "(Y/N)"); }, 5000), "no confirmation", t);
  t.send("y");
  require(w.spinUntil([&] { return rowsHold(t, 8, 17, "ROUND 1"); }, 10000), "no round intro", t);
}

// Types a key and erases it again, over and over, at a line input: the time
// from sending each key to seeing its echo (or the erasure) on the terminal.
std::vector<double> echoLatencies(Watch& w) {
  PtyTerminal& t = w.terminal();
  std::vector<double> out;
  int x = t.cursorColumn(), y = t.cursorRow();
  for (int i = 0; i < 100; ++i) {
    double sent = clockMs();
    t.send("x");
    require(w.spinUntil([&] { return t.cell(x, y).ch == U'x'; }, 2000), "no echo", t);
    out.push_back(clockMs() - sent);
    sent = clockMs();
    t.send("\x7f");
    require(w.spinUntil([&] { return t.cell(x, y).ch == U' ' && t.cursorColumn() == x; }, 2000),
            "no erase", t);
    out.push_back(clockMs() - sent);
  }
  return out;
}

// --- the measurements ---

double busyBaseline() {
  progress("busy-wait baseline");
  GameFolder folder;
  PtyTerminal t(optionsFor(BUSY_PAUSE_BIN, folder));
  pid_t pid = findDescendant(BUSY_PAUSE_BIN);
  if (pid < 0) throw Failure("the busy-wait program did not start");
  Watch w(t, pid);
  w.spinUntil([&] { return t.row(1).find("SPINNING") != std::string::npos; }, 5000);
  double share = w.cpuShare(2000);
  t.waitExit(5000);
  return share;
}

void startUp() {
  progress("start-up");
  std::vector<double> firstFrameMs;
  for (int i = 0; i < 5; ++i) {
    GameFolder folder;
    double start = clockMs();
    PtyTerminal t(optionsFor(PENTAFLASH_BIN, folder));
    while (t.row(20).find("WOULD YOU LIKE INSTRUCTIONS") == std::string::npos) {
      t.pump(0);
      if (clockMs() - start > 10000) throw Failure("no title screen\n" + t.screenText());
    }
    firstFrameMs.push_back(clockMs() - start);
    t.send("!");
    t.waitExit(5000);
  }
  double median = percentile(firstFrameMs, 50);
  add("Time to the first frame (title shown; median of 5)", fixed(median, 1) + " ms", "< 50 ms", "",
      median < 50);
}

// A game program in a pseudo-terminal, under GNU time for its peak memory,
// once its title screen shows.
struct GameRun {
  explicit GameRun(const std::string& program)
      : timeReport(folder.file("time-report")),
        terminal(optionsUnderTime(program)),
        watch(terminal, findDescendant(program)) {
    if (watch.pid() < 0) throw Failure(program + " did not start");
    require(watch.spinUntil(
                [&] { return terminal.row(20).find("INSTRUCTIONS") != std::string::npos; }, 10000),
            "no title", terminal);
  }
  PtyOptions optionsUnderTime(const std::string& program) const {
    PtyOptions options = optionsFor(program, folder);
    if (const char* time = gnuTime()) options.prefix = {time, "-v", "-o", timeReport.string()};
    return options;
  }

  GameFolder folder;
  fs::path timeReport;
  PtyTerminal terminal;
  Watch watch;
};

struct RunResults {
  std::optional<long> peakKb;
};

RunResults standardGame(double busyShare) {
  progress("standard game: title");
  GameRun run(PENTAFLASH_BIN);
  PtyTerminal& t = run.terminal;
  Watch& w = run.watch;
  const fs::path& timeReport = run.timeReport;
  std::vector<Frame> title = w.record(5500);
  std::vector<std::vector<Frame>> titleBursts = bursts(title, 300);
  double titleCpu = cpuShareOf(title);
  listFrames("title", title);
  // The first and last bursts may be cut short.
  if (titleBursts.size() > 2)
    titleBursts = std::vector<std::vector<Frame>>(titleBursts.begin() + 1, titleBursts.end() - 1);

  progress("standard game: names and key latency");
  std::vector<double> echoMs;
  double keyWaitCpu = NAN;
  reachRoundIntro(w, [&] {
    t.pump(200);
    keyWaitCpu = w.cpuShare(3000);
    echoMs = echoLatencies(w);
  });

  progress("standard game: round intro");
  std::vector<Frame> intro = w.record(4000);
  double introCpu = cpuShareOf(intro);
  listFrames("intro", intro);
  t.send("\r");

  progress("standard game: 21 deals (about two minutes)");
  require(
      w.spinUntil([&] { return t.row(2).find("PUSH YOUR BUTTON") != std::string::npos; }, 15000),
      "no round", t);
  // A deal reaches the terminal as one burst a pause apart from the next
  // (the letter at the pause's end, then the next pass's count and board).
  std::vector<Frame> dealFrames =
      w.record(150000, [](const std::vector<Frame>& f) { return bursts(f, 1000).size() >= 21; });
  for (Frame& f : w.record(50)) dealFrames.push_back(std::move(f));  // the last burst's rest
  listFrames("deal", dealFrames);
  std::vector<std::vector<Frame>> perDeal = bursts(dealFrames, 1000);
  std::vector<double> pauses, periods;
  for (size_t i = 0; i + 1 < perDeal.size(); ++i) {
    pauses.push_back(perDeal[i + 1].front().firstMs - perDeal[i].back().lastMs);
    periods.push_back(perDeal[i + 1].front().firstMs - perDeal[i].front().firstMs);
  }
  double dealCpu = quietCpuShare(dealFrames);

  progress("standard game: goodbye");
  t.send("*");
  require(w.spinUntil([&] { return rowsHold(t, 12, 20, "HAVE A NICE DAY!"); }, 10000), "no goodbye",
          t);
  t.pump(300);
  std::vector<Frame> goodbye = w.record(3000);
  double goodbyeCpu = cpuShareOf(goodbye);
  listFrames("goodbye", goodbye);
  t.send(" ");
  auto status = t.waitExit(10000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure("pentaflash ended with " + e2e::describeStatus(status));

  // The table, in its order.
  section("CPU while waiting (CPU s per wall s, all threads, from /proc)");
  std::string busy = "busy-wait pause " + fixed(busyShare, 3);
  add("Standard deal pauses (20 of 6000 ms)", fixed(dealCpu, 5), "≤ 0.005", busy, dealCpu <= 0.005);
  add("Key wait (name prompt, 3 s)", fixed(keyWaitCpu, 5), "≤ 0.005", busy, keyWaitCpu <= 0.005);
  add("Round intro stream (a write a second, 4 s)", fixed(introCpu, 5), "≤ 0.005", busy,
      introCpu <= 0.005);
  add("Title animation (5.5 s)", fixed(titleCpu, 5), "report", busy);
  add("Goodbye animation (3 s)", fixed(goodbyeCpu, 5), "report", busy);

  section("Bytes to the terminal");
  addBytes("deal (standard)", perDeal);
  addBytes("title burst (10 writes)", titleBursts);
  std::vector<std::vector<Frame>> passes;
  for (size_t i = 1; i < goodbye.size(); ++i) passes.push_back({goodbye[i]});
  addBytes("goodbye pass", passes);
  std::vector<std::vector<Frame>> introWrites;
  for (size_t i = 1; i < intro.size(); ++i) introWrites.push_back({intro[i]});
  addBytes("round intro write", introWrites);

  section("Timing on the real clock (through the terminal platform)");
  if (!pauses.empty()) {
    double worst = pauses.front();
    for (double p : pauses)
      if (std::abs(p - 6000) > std::abs(worst - 6000)) worst = p;
    add("Standard deal pause, mean of " + std::to_string(pauses.size()),
        fixed(mean(pauses), 2) + " ms (worst " + fixed(worst, 2) + ")", timeTarget(6000), "",
        onTime(mean(pauses), 6000) && onTime(worst, 6000));
    double drift = std::accumulate(periods.begin(), periods.end(), 0.0) - 6000.0 * periods.size();
    add("Drift over " + std::to_string(periods.size()) +
            " consecutive deals (sum of periods - n × 6000)",
        fixed(drift, 2) + " ms", "≤ 10 ms over the round", "", std::abs(drift) <= 10);
  } else {
    add("Standard deal pause", "no deals seen", timeTarget(6000), "", false);
  }

  section("Key latency");
  add("Echo in a line input, p50 / p99 (" + std::to_string(echoMs.size()) + " keys)",
      fixed(percentile(echoMs, 50), 2) + " / " + fixed(percentile(echoMs, 99), 2) + " ms",
      "p99 ≤ 5 ms", "", percentile(echoMs, 99) <= 5);

  return RunResults{peakRssKb(timeReport)};
}

RunResults quickGame() {
  progress("quick game: deals and claims");
  GameRun run(PENTAFLASH_QUICK_BIN);
  PtyTerminal& t = run.terminal;
  Watch& w = run.watch;
  const fs::path& timeReport = run.timeReport;
  reachRoundIntro(w);
  t.send("\r");

  // Deal frames: those that change the remaining-letters count.
  struct Deal {
    double atMs;
    int count;
  };
  int lastCount = -1;
  auto nextDeal = [&](double timeoutMs) -> std::optional<Deal> {
    std::optional<Deal> found;
    std::vector<Frame> seen = w.record(timeoutMs, [&](const std::vector<Frame>& frames) {
      int count = remainingCount(frames.back().after);
      if (count < 0 || count == lastCount || rowsHold(t, 8, 17, "ENTER WORD")) return false;
      // The round's first deal comes with the round's banner; before it
      // the count may already stand on the screen.
      if (lastCount < 0 && !rowsHold(t, 2, 2, "PUSH YOUR BUTTON")) return false;
      lastCount = count;
      found = Deal{frames.back().firstMs, count};
      return true;
    });
    listFrames("quick", seen);
    return found;
  };
  // After the deal that showed count c, the pause is 1500 - 5 x deals so far.
  auto pauseAfter = [](int count) { return 1500.0 - 5.0 * (101 - count); };

  std::vector<Deal> deals;
  for (int i = 0; i < 8; ++i) {
    auto d = nextDeal(5000);
    require(d.has_value(), "no deal", t);
    deals.push_back(*d);
  }
  std::vector<double> claimMs, claimFirstMs;
  for (int i = 0; i < 4; ++i) {
    auto d = nextDeal(5000);
    require(d.has_value(), "no deal before a claim", t);
    double pause = pauseAfter(d->count);
    t.pump(static_cast<int>(pause / 2));
    t.send("a");
    std::vector<Frame> claim =
        w.record(5000, [&](const std::vector<Frame>&) { return rowsHold(t, 8, 17, "ENTER WORD"); });
    listFrames("claim", claim);
    require(rowsHold(t, 8, 17, "ENTER WORD"), "no claim", t);
    claimFirstMs.push_back(claim.back().firstMs - (d->atMs + pause));
    claimMs.push_back(claim.back().lastMs - (d->atMs + pause));
    t.send("\r");  // an empty word: rejected, and dealing goes on
  }
  t.send("*");
  require(w.spinUntil([&] { return rowsHold(t, 12, 20, "HAVE A NICE DAY!"); }, 10000), "no goodbye",
          t);
  t.send(" ");
  auto status = t.waitExit(10000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure("pentaflash-quick ended with " + e2e::describeStatus(status));

  section("Timing on the real clock, quick pace");
  for (size_t i = 0; i + 1 < deals.size(); ++i) {
    if (deals[i + 1].count != deals[i].count - 1) continue;
    double wanted = pauseAfter(deals[i].count);
    double got = deals[i + 1].atMs - deals[i].atMs;
    if (i == 0 || i + 2 == deals.size())
      add("Quick pause after deal " + std::to_string(101 - deals[i].count), fixed(got, 2) + " ms",
          timeTarget(wanted), "", onTime(got, wanted));
  }
  double drift = (deals.back().atMs - deals.front().atMs);
  double wanted = 0;
  for (size_t i = 0; i + 1 < deals.size(); ++i) wanted += pauseAfter(deals[i].count);
  add("Quick drift over " + std::to_string(deals.size() - 1) + " deals",
      fixed(drift - wanted, 2) + " ms", "≤ 10 ms", "", std::abs(drift - wanted) <= 10);

  section("Key latency, quick pace");
  double worstFirst = *std::max_element(claimFirstMs.begin(), claimFirstMs.end());
  double worstDone = *std::max_element(claimMs.begin(), claimMs.end());
  add("Team key during a pause → claim screen, from the pause's end (worst of " +
          std::to_string(claimMs.size()) + ")",
      "first byte " + fixed(worstFirst, 2) + " ms, complete " + fixed(worstDone, 2) + " ms",
      "report");
  return RunResults{peakRssKb(timeReport)};
}

// --- tones, recorded by SDL's disk audio driver ---

struct Sound {
  double startMs, lengthMs;
};

std::vector<Sound> soundsIn(const std::vector<int16_t>& samples, double rate) {
  std::vector<Sound> out;
  size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && samples[i] == 0) ++i;
    size_t start = i;
    while (i < samples.size() && samples[i] != 0) ++i;
    if (i > start) out.push_back({start * 1000.0 / rate, (i - start) * 1000.0 / rate});
  }
  return out;
}

void tonesAndHold() {
  progress("tones and the 30 s hold (about 35 s)");
  GameFolder folder;
  const fs::path audio = folder.file("audio.raw");
  const fs::path results = folder.file("results");
  PtyOptions options = optionsFor(TIMING_PROBE_BIN, folder);
  options.prefix = {"env", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string(),
                    "BENCH_RESULTS=" + results.string()};
  PtyTerminal t(options);
  auto status = t.waitExit(60000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure("the timing probe ended with " + e2e::describeStatus(status) + "\n" +
                  t.screenText());
  std::map<std::string, double> clock;
  std::istringstream lines(readFile(results));
  std::string name;
  double value;
  while (lines >> name >> value) clock[name] = value;

  std::string bytes = readFile(audio);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  // The disk driver makes its samples on its own clock; its rate over the
  // whole recording turns sample counts back into real time.
  const double nominal = 48000;
  double recordedMs = samples.size() * 1000.0 / nominal;
  double rate = clock["audioOpenMs"] > 0 ? nominal * recordedMs / clock["audioOpenMs"] : nominal;
  std::vector<Sound> sounds = soundsIn(samples, rate);

  section("Tones and holds on the real clock");
  add("toneError, the call's length", fixed(clock["toneError"], 2) + " ms", timeTarget(500), "",
      onTime(clock["toneError"], 500));
  add("toneFall, the call's length", fixed(clock["toneFall"], 2) + " ms", timeTarget(1800), "",
      onTime(clock["toneFall"], 1800));
  std::string rateNote = "disk driver at " + fixed(rate, 0) + " samples/s";
  // The device takes the pitch once per buffer, so a recorded length is
  // known to one buffer; the verdict allows for that on top of the target.
  const double buffer = 10;
  auto recorded = [&](const char* name, const Sound& sound, double wanted) {
    add(std::string(name) + " as recorded (± one 10 ms device buffer)",
        fixed(sound.lengthMs, 1) + " ms", timeTarget(wanted) + " (+ 10 resolution)", rateNote,
        std::abs(sound.lengthMs - wanted) <= std::max(10.0, wanted * 0.01) + buffer);
  };
  if (sounds.size() == 2) {
    recorded("toneError", sounds[0], 500);
    recorded("toneFall", sounds[1], 1800);
  } else {
    add("Tones as recorded", std::to_string(sounds.size()) + " sounds found, 2 expected",
        "2 sounds", rateNote, false);
  }
  add("Dictionary-full hold (delayMs 30000)", fixed(clock["delay30000"], 2) + " ms",
      timeTarget(30000), "", onTime(clock["delay30000"], 30000));
}

// --- the simulated game, from the Google Benchmark ---

void simulation() {
  progress("simulated games");
  std::string command = std::string(BENCH_SIMULATION_BIN) + " --benchmark_format=json 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw Failure("cannot run the simulation benchmark");
  std::string json;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) json.append(buffer, n);
  ::pclose(pipe);
  auto cpuOf = [&](const std::string& name) -> double {
    size_t at = json.find("\"name\": \"" + name + "/process_time\"");
    if (at == std::string::npos) return NAN;
    size_t cpu = json.find("\"cpu_time\": ", at);
    return cpu == std::string::npos ? NAN : std::stod(json.substr(cpu + 12));
  };
  section("Simulation (CPU time of one whole game: 3 rounds, claims, bonus round, top ten)");
  for (const char* pace : {"standard", "quick"}) {
    double alone = cpuOf(std::string("BM_GameAlone/") + pace);
    double scripted = cpuOf(std::string("BM_GameWithScriptedPlayer/") + pace);
    add(std::string("Simulated game, ") + pace + " (keys replayed)", fixed(alone, 2) + " ms",
        "< 20 ms", "with the screen-reading scripted player " + fixed(scripted, 2) + " ms",
        alone < 20);
  }
}

}  // namespace
}  // namespace pf::bench

int main() {
  using namespace pf::bench;
  int failures = 0;
  // BENCH_ONLY=standard,quick,... runs only those parts.
  const char* only = std::getenv("BENCH_ONLY");
  auto attempt = [&](const char* what, auto&& f) {
    if (only != nullptr &&
        std::string(only).find(std::string(what).substr(0, 5)) == std::string::npos)
      return;
    try {
      f();
    } catch (const std::exception& e) {
      ++failures;
      std::cerr << "bench: " << what << " failed: " << e.what() << std::endl;
      add(what, "FAILED (see the messages above)", "", "", false);
    }
  };
  double busy = NAN;
  RunResults standard, quick;
  attempt("busy-wait baseline", [&] { busy = busyBaseline(); });
  attempt("standard game", [&] { standard = standardGame(busy); });
  attempt("quick game", [&] { quick = quickGame(); });
  attempt("tones and holds", [] { tonesAndHold(); });
  attempt("simulation", [] { simulation(); });
  section("Start-up and memory");
  attempt("start-up", [] { startUp(); });
  std::optional<long> peak;
  for (const auto& r : {standard, quick})
    if (r.peakKb) peak = std::max(peak.value_or(0), *r.peakKb);
  if (peak) {
    add("Peak resident memory (GNU time -v, a whole round each pace)",
        fixed(*peak / 1024.0, 1) + " MB", "< 16 MB", "", *peak < 16 * 1024);
  } else {
    add("Peak resident memory", "not measured (GNU time missing)", "< 16 MB", "", false);
  }
  printTable();
  return failures == 0 ? 0 : 1;
}
