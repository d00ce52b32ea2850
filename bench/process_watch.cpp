// SPDX-License-Identifier: MIT
#include "process_watch.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pf::bench {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error; parentOf relies on this when a
// process ends before its stat file is read.
std::string readWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t parentOf(pid_t pid) {
  std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or a ")", so the fields are
  // counted from the last one: "42 (a) b) S 7" gives state S and parent 7.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  char state;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

bool descendsFromUs(pid_t pid) {
  pid_t self = ::getpid();
  // The climb stops after 16 generations, at process 1, or when parentOf gives -1 for a process
  // that has gone.
  for (int depth = 0; depth < 16 && pid > 1; ++depth) {
    pid = parentOf(pid);
    if (pid == self) return true;
  }
  return false;
}

}  // namespace

double clockMs() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

pid_t findDescendant(const std::string& programPath, int timeoutMs) {
  std::error_code ec;
  // The exe links in /proc hold resolved paths, so the wanted path must be resolved too before the
  // two are compared.
  const fs::path wanted = fs::canonical(programPath, ec);
  double deadline = clockMs() + timeoutMs;
  do {
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code linkError;
      fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
      if (linkError || exe != wanted) continue;
      pid_t pid = std::stoi(name);
      // The same program may also run outside this benchmark; only an instance started below this
      // process counts.
      if (descendsFromUs(pid)) return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (clockMs() < deadline);
  return -1;
}

// Adds up the first field of each live thread's schedstat. The -1 for a task directory that won't
// open is what record takes as the program's end.
int64_t cpuNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  int64_t total = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  ::closedir(dir);
  return total;
}

// Both lists start from one reading, so totals() right after construction shows the threads with
// no time or wakeups.
ThreadLedger::ThreadLedger(pid_t pid) : pid_(pid), startMs_(clockMs()), lastMs_(startMs_) {
  base_ = read();
  last_ = base_;
}

std::vector<std::pair<pid_t, ThreadLedger::Usage>> ThreadLedger::read() const {
  std::vector<std::pair<pid_t, Usage>> out;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return out;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    Usage u;
    std::ifstream schedstat(task + "/schedstat");
    // A thread that ended since the directory was listed is left out, not entered as zero, so
    // sample() keeps its last real figures.
    if (!(schedstat >> u.cpuNs)) continue;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // Matching at position 0 keeps out the "nonvoluntary_ctxt_switches:" line; 24 is the length
      // of the prefix.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeups = std::stoll(line.substr(24));
    }
    out.emplace_back(static_cast<pid_t>(std::stoi(entry->d_name)), u);
  }
  ::closedir(dir);
  return out;
}

void ThreadLedger::sample() {
  auto now = read();
  if (now.empty()) return;  // the process has gone: keep what was last seen
  lastMs_ = clockMs();
  for (const auto& [tid, usage] : now) {
    auto seen = std::find_if(last_.begin(), last_.end(),
                             [id = tid](const auto& e) { return e.first == id; });
    if (seen == last_.end()) {
      last_.emplace_back(tid, usage);
    } else {
      seen->second = usage;
    }
  }
}

ThreadLedger::Totals ThreadLedger::totals() const {
  Totals t;
  for (const auto& [tid, usage] : last_) {
    // A thread missing from base_ keeps this zero start. One with 4 ms at the start and 9 ms when
    // last seen adds 5 ms.
    Usage from;
    for (const auto& [baseTid, baseUsage] : base_)
      if (baseTid == tid) from = baseUsage;
    int64_t cpu = usage.cpuNs - from.cpuNs, wakeups = usage.wakeups - from.wakeups;
    if (tid == pid_) {
      t.mainCpuNs += cpu;
      t.mainWakeups += wakeups;
    } else {
      t.otherCpuNs += cpu;
      t.otherWakeups += wakeups;
    }
    ++t.threads;
  }
  // The span ends at the last successful sample, not at this call, so callers sample once more
  // before asking for totals.
  t.spanMs = lastMs_ - startMs_;
  return t;
}

void Watch::sampleLedger() {
  if (ledger_ == nullptr) return;
  double now = clockMs();
  if (now - sampledMs_ < 5) return;
  sampledMs_ = now;
  ledger_->sample();
}

bool Watch::spinUntil(const std::function<bool()>& cond, int timeoutMs) {
  double deadline = clockMs() + timeoutMs;
  // The condition is tested before the deadline, so it is tried at least once even with a timeout
  // of 0.
  for (;;) {
    t_.pump(0);
    sampleLedger();
    if (cond()) return true;
    if (clockMs() >= deadline) return false;
  }
}

ThreadLedger::Totals Watch::threadsOver(double durationMs) {
  ThreadLedger ledger(pid_);
  follow(&ledger);
  record(durationMs);
  ledger.sample();
  // The ledger is local, so the watch must let go of it before returning. A ledger the caller was
  // following is dropped as well.
  follow(nullptr);
  return ledger.totals();
}

std::vector<Frame> Watch::record(double durationMs,
                                 const std::function<bool(const std::vector<Frame>&)>& stop) {
  std::vector<Frame> frames;
  double deadline = clockMs() + durationMs;
  // Bytes as they reach the terminal: the program's own count of bytes
  // written would take in its other files too (a disk audio driver's).
  int64_t written = static_cast<int64_t>(t_.bytesReceived());
  Picture shown = pictureOf(t_);
  bool inFrame = false;
  Frame frame;
  int64_t frameStart = 0;
  double lastChange = 0;
  // Takes in what has arrived; true when anything had.
  auto arrived = [&](double now) {
    int64_t w = static_cast<int64_t>(t_.bytesReceived());
    if (w == written) return false;
    if (!inFrame) {
      inFrame = true;
      frame = Frame{};
      frame.firstMs = now;
      frame.cpuAtFirstNs = cpuNs(pid_);
      // The total before this read marks the frame's start: with 1000 bytes counted, reads that
      // bring it to 1040 and then 1100 make a frame at offset 1000 of 100 bytes.
      frameStart = written;
    }
    written = w;
    lastChange = now;
    return true;
  };
  auto close = [&] {
    // The time of the last read that brought bytes, so the quiet that ended the frame is not part
    // of its length.
    frame.lastMs = lastChange;
    frame.bytes = written - frameStart;
    frame.offset = frameStart;
    frame.cpuAfterNs = cpuNs(pid_);
    frame.before = std::move(shown);
    frame.after = pictureOf(t_);
    // The next frame's "before" is this one's "after". The copy must come before the frame is
    // moved into the list.
    shown = frame.after;
    frames.push_back(std::move(frame));
    inFrame = false;
  };
  for (;;) {
    t_.pump(0);
    sampleLedger();
    double now = clockMs();
    if (cpuNs(pid_) < 0) {
      // The program has gone: what it sent last is a whole frame.
      t_.pump(0);
      arrived(now);
      if (inFrame) close();
      break;
    }
    // A frame has ended after a quiet, unless a last read finds more.
    if (!arrived(now) && inFrame && now - lastChange >= kQuietMs) {
      t_.pump(0);
      if (!arrived(now)) {
        close();
        // The list holds at least the frame just closed, so a stop function may use frames.back().
        if (stop && stop(frames)) break;
      }
    }
    // The deadline counts only between frames: one that has begun is recorded to its end, even
    // past durationMs.
    if (!inFrame && now >= deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return frames;
}

double Watch::cpuShare(double durationMs) {
  int64_t cpu0 = cpuNs(pid_);
  double t0 = clockMs();
  t_.pump(static_cast<int>(durationMs));
  int64_t cpu1 = cpuNs(pid_);
  double t1 = clockMs();
  // Nanoseconds become milliseconds before the division: 50 ms of CPU over 200 ms gives 0.25.
  // Several busy threads can bring it above 1.
  return (cpu1 - cpu0) / 1e6 / (t1 - t0);
}

FrameBytes bytesOf(const std::vector<Frame>& frames) {
  FrameBytes out;
  // Each frame is set against its own predecessor, so a cell that changes in two frames counts
  // twice.
  for (const Frame& f : frames) {
    out.sent += f.bytes;
    out.changedCellBytes += static_cast<int64_t>(changedCellBytes(f.before, f.after));
    out.fullRepaintBytes += static_cast<int64_t>(fullRepaintBytes(f.after));
    out.changedCells += changedCells(f.before, f.after);
  }
  return out;
}

}  // namespace pf::bench
