// SPDX-License-Identifier: MIT
// How long the viewer takes over a long document: from its start in a
// pseudo-terminal until the document's last line shows, for a document of
// LINES lines and one of a fifth as many (the cost of a line should not
// grow with the document), beside `cat FILE >/dev/null` of the same
// document, which reads it and does nothing else. Runs interleaved, 11 of
// each; median and worst, their ratios and the verdict of the goal: the
// viewer within 3 times cat's time, at the median and at the worst.
//
// Usage: long_document_bench [LINES]   (default 5,000,000)
// BASELINE_SHOWDOCS names another build's viewer to run in turn with this
// one, for a side-by-side comparison.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_watch.h"
#include "pty_terminal.h"

namespace {

namespace fs = std::filesystem;
using pf::bench::clockMs;

constexpr int kRuns = 11;
// The goal: the viewer within this many times cat's time.
constexpr double kGoalRatio = 3.0;

struct Stats {
  double median, worst;
};

Stats statsOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

std::string lineText(long n) { return "line " + std::to_string(n) + " of a long document"; }

// A folder with the three documents, the first of them `lines` long.
struct DocumentFolder {
  explicit DocumentFolder(long lines) {
    std::string name = (fs::temp_directory_path() / "pf-long-document-XXXXXX").string();
    path = ::mkdtemp(name.data());
    std::ofstream readme(path / "readme.txt", std::ios::binary);
    std::string chunk;
    for (long n = 1; n <= lines; ++n) {
      chunk += lineText(n) + "\r\n";
      if (chunk.size() > (1 << 20)) {
        readme << chunk;
        chunk.clear();
      }
    }
    readme << chunk;
    std::ofstream(path / "benefits.txt", std::ios::binary) << "benefits\r\n";
    std::ofstream(path / "registry.txt", std::ios::binary) << "registry\r\n";
  }
  ~DocumentFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Milliseconds from the viewer's start until the last line shows (on the
// last row but one: the line end after it moved the cursor to the last row).
double showdocsMs(const std::string& program, const DocumentFolder& folder, long lines) {
  pf::e2e::PtyOptions options;
  options.program = program;
  options.folder = folder.path.string();
  std::string last = lineText(lines) + " ";
  double start = clockMs();
  pf::e2e::PtyTerminal t(options);
  while (t.row(24).find(last) == std::string::npos) {
    t.pump(1);
    if (clockMs() - start > 600000) {
      std::fprintf(stderr, "the last line never showed:\n%s\n", t.screenText().c_str());
      std::exit(1);
    }
  }
  double ms = clockMs() - start;
  t.send("\r\r\r");
  t.waitExit(10000);
  return ms;
}

// Milliseconds from starting `cat FILE` with its output to /dev/null until it
// has ended.
double catMs(const DocumentFolder& folder) {
  const std::string file = (folder.path / "readme.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
  double start = clockMs();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot run cat\n");
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  double ms = clockMs() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cat failed\n");
    std::exit(1);
  }
  return ms;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  long lines = argc > 1 ? std::atol(argv[1]) : 5000000;
  const char* baseline = std::getenv("BASELINE_SHOWDOCS");
  std::printf("| figure (%d runs each, interleaved) | median | worst |\n| --- | --- | --- |\n",
              kRuns);
  bool met = true;
  for (long n : {lines / 5, lines}) {
    std::fprintf(stderr, "writing a %ld-line document\n", n);
    DocumentFolder folder(n);
    std::vector<double> shown, cat, base;
    for (int run = 0; run < kRuns; ++run) {
      std::fprintf(stderr, "%ld lines, run %d\n", n, run + 1);
      cat.push_back(catMs(folder));
      shown.push_back(showdocsMs(SHOWDOCS_BIN, folder, n));
      if (baseline) base.push_back(showdocsMs(baseline, folder, n));
    }
    Stats s = statsOf(shown), c = statsOf(cat);
    std::string size = std::to_string(n) + " lines";
    std::printf("| showdocs, %s: start to last page | %s ms | %s ms |\n", size.c_str(),
                fixed(s.median, 1).c_str(), fixed(s.worst, 1).c_str());
    std::printf("| the same per million lines | %s ms | %s ms |\n",
                fixed(s.median * 1e6 / n, 1).c_str(), fixed(s.worst * 1e6 / n, 1).c_str());
    std::printf("| cat of the document to /dev/null | %s ms | %s ms |\n",
                fixed(c.median, 1).c_str(), fixed(c.worst, 1).c_str());
    std::printf("| showdocs / cat, median and worst | %s | %s |\n",
                fixed(s.median / c.median, 2).c_str(), fixed(s.worst / c.worst, 2).c_str());
    if (baseline) {
      Stats b = statsOf(base);
      std::printf("| baseline showdocs (%s) | %s ms | %s ms |\n", baseline,
                  fixed(b.median, 1).c_str(), fixed(b.worst, 1).c_str());
      std::printf("| baseline / cat, median and worst | %s | %s |\n",
                  fixed(b.median / c.median, 2).c_str(), fixed(b.worst / c.worst, 2).c_str());
    }
    if (n == lines) met = s.median <= kGoalRatio * c.median && s.worst <= kGoalRatio * c.worst;
  }
  std::printf("\nshowdocs over %ld lines within %.0fx cat at the median and at the worst: %s\n",
              lines, kGoalRatio, met ? "met" : "not met");
  return 0;
}
