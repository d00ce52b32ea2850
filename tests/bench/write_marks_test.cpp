// SPDX-License-Identifier: MIT
// The benchmark's frames are the program's own writes: write_marks marks
// the end of each whole write to standard output, a write taken in parts
// once, and nothing else; a scripted run cut at the marks keeps apart two
// writes sent one straight after the other (which no quiet between them
// could tell apart), each with its own picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_harness.h"
#include "scripted_run.h"

extern char** environ;

namespace pf::bench {
namespace {

// The probe run with the marks loaded, its output into a file, in a
// folder of its own; its marks.
std::string marksOf(const char* mode, const GameFolder& folder) {
  std::vector<std::string> env;
  // Ours, without the settings given below: the first of two entries of
  // one name is the one a program reads.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('=') + 1);
    if (name != "LD_PRELOAD=" && name != "PF_BENCH_WRITE_MARKS=" && name != "ASAN_OPTIONS=")
      env.push_back(entry);
  }
  env.push_back(std::string("LD_PRELOAD=") + WRITE_MARKS_LIB);
  env.push_back("PF_BENCH_WRITE_MARKS=" + (folder.path / "marks").string());
  // A sanitized probe lets a library come before the sanitizer's runtime.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string out = (folder.path / "out").string();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = WRITE_PROBE_BIN;
  char* argv[] = {program.data(), const_cast<char*>(mode), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return "(not started)";
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "(the probe failed with " + std::to_string(status) + ")";
  return readFile(folder.path / "marks");
}

TEST(WriteMarks, MarkTheEndOfEachWholeWriteToStandardOutputOnly) {
  GameFolder folder;
  EXPECT_EQ(marksOf("whole", folder), "3\n7\n");
}

TEST(WriteMarks, MarkAWriteTakenInPartsOnceItIsWhole) {
  GameFolder folder;
  EXPECT_EQ(marksOf("parts", folder), "6000\n6001\n");
}

std::string rowOf(const Picture& p, int y) {
  std::string text;
  for (int x = 1; x <= p.cols; ++x) text += p.at(x, y).text();
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ScriptedRun, CutAtWritesKeepsApartWritesThatNoQuietSeparates) {
  // The probe's two screens, written one straight after the other, and
  // its last line after a key.
  GameFolder folder;
  e2e::PtyOptions options;
  options.program = WRITE_PROBE_BIN;
  options.args = {"screens"};
  options.env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  ScriptedRun run("the probe", options, folder.path, ScriptedRun::Cut::atWrites);
  run.screen("screens", "the two screens", PeerDraw::first);
  run.through("the second screen", [&] { return run.terminal().row(1).rfind("TWO", 0) == 0; });
  run.screen("last line", "a key: the last line");
  run.send("q");
  Recording r = run.finish();
  ASSERT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(r.bytes, "\x1b[H\x1b[2JONE\x1b[1;1HTWO\x1b[2;1HEND");
  EXPECT_EQ(r.frames[0].frame.bytes, 10);
  EXPECT_EQ(rowOf(r.frames[0].frame.after, 1), "ONE");
  EXPECT_EQ(r.frames[0].peer, PeerDraw::first);
  EXPECT_EQ(rowOf(r.frames[1].frame.before, 1), "ONE");
  EXPECT_EQ(rowOf(r.frames[1].frame.after, 1), "TWO");
  EXPECT_EQ(r.frames[1].screen, "the two screens");
  EXPECT_EQ(r.frames[1].peer, PeerDraw::change);
  EXPECT_EQ(rowOf(r.frames[2].frame.after, 2), "END");
  EXPECT_EQ(r.frames[2].peer, PeerDraw::leave);
}

}  // namespace
}  // namespace pf::bench
