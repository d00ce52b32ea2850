#include "process_watch.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pf::bench {

namespace fs = std::filesystem;

namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t parentOf(pid_t pid) {
  std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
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
      if (descendsFromUs(pid)) return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (clockMs() < deadline);
  return -1;
}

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

int64_t bytesWritten(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  int64_t value = 0;
  while (in >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

bool Watch::spinUntil(const std::function<bool()>& cond, int timeoutMs) {
  double deadline = clockMs() + timeoutMs;
  for (;;) {
    t_.pump(0);
    if (cond()) return true;
    if (clockMs() >= deadline) return false;
  }
}

std::vector<Frame> Watch::record(double durationMs,
                                 const std::function<bool(const std::vector<Frame>&)>& stop) {
  std::vector<Frame> frames;
  double deadline = clockMs() + durationMs;
  int64_t written = bytesWritten(pid_);
  Picture shown = pictureOf(t_);
  bool inFrame = false;
  Frame frame;
  int64_t frameStart = 0;
  double lastChange = 0;
  for (;;) {
    t_.pump(0);
    double now = clockMs();
    int64_t w = bytesWritten(pid_);
    if (w < 0) break;  // the program has gone
    if (w != written) {
      if (!inFrame) {
        inFrame = true;
        frame = Frame{};
        frame.firstMs = now;
        frame.cpuAtFirstNs = cpuNs(pid_);
        frameStart = written;
      }
      written = w;
      lastChange = now;
    } else if (inFrame && now - lastChange >= kQuietMs) {
      t_.pump(0);
      frame.lastMs = lastChange;
      frame.bytes = written - frameStart;
      frame.cpuAfterNs = cpuNs(pid_);
      frame.before = std::move(shown);
      frame.after = pictureOf(t_);
      shown = frame.after;
      frames.push_back(std::move(frame));
      inFrame = false;
      if (stop && stop(frames)) break;
    }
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
  return (cpu1 - cpu0) / 1e6 / (t1 - t0);
}

FrameBytes bytesOf(const std::vector<Frame>& frames) {
  FrameBytes out;
  for (const Frame& f : frames) {
    out.sent += f.bytes;
    out.changedCellBytes += static_cast<int64_t>(changedCellBytes(f.before, f.after));
    out.fullRepaintBytes += static_cast<int64_t>(fullRepaintBytes(f.after));
    out.changedCells += changedCells(f.before, f.after);
  }
  return out;
}

}  // namespace pf::bench
