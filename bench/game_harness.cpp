// SPDX-License-Identifier: MIT
#include "game_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "figure_table.h"
#include "tests/support/audio_test_device.h"

namespace pf::bench {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtyTerminal;

// Null when neither path can be run; optionsUnderTime then starts the game without a prefix, and
// no report of its memory is written.
const char* gnuTime() {
  for (const char* path : {"/usr/bin/time", "/bin/time"})
    if (::access(path, X_OK) == 0) return path;
  return nullptr;
}

std::vector<std::string> audioSettings(Audio audio, const GameFolder& folder) {
  switch (audio) {
    case Audio::dummy:
      return {test_audio::nullDevice(folder.path)};
    case Audio::disk:
      return {test_audio::recordingDevice(folder.path, folder.file("audio.raw"))};
    case Audio::machine:
      break;
  }
  // Audio::machine leaves the switch and ends here, with a device that does not open.
  return {test_audio::missingDevice(folder.path)};
}

std::string audioName(Audio audio) {
  switch (audio) {
    case Audio::dummy:
      return "ALSA null device";
    case Audio::disk:
      return "an audio device (ALSA file plugin)";
    case Audio::machine:
      break;
  }
  return "no audio device";
}

void require(bool ok, const std::string& what, const PtyTerminal& t) {
  if (!ok) throw Failure(what + "\n" + t.screenText());
}

GameFolder::GameFolder() {
  std::string pattern = (fs::temp_directory_path() / "pf-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  path = ::mkdtemp(pattern.data());
  for (const auto& entry : fs::directory_iterator(PENTAFLASH_DATA_DIR))
    fs::copy(entry.path(), path / entry.path().filename());
}

GameFolder::~GameFolder() {
  std::error_code ignored;
  // The error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path, ignored);
}

// A file that cannot be opened reads as an empty string. peakRssKb relies on this: without a
// report it finds no line and returns nullopt.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both end rows are included, and the text must lie whole within one row.
bool rowsHold(const PtyTerminal& t, int y1, int y2, const std::string& text) {
  for (int y = y1; y <= y2; ++y)
    if (t.row(y).find(text) != std::string::npos) return true;
  return false;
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

// Members are initialised in the order the class declares them, whatever the order here.
// optionsUnderTime reads folder and timeReport, so both must be declared before terminal, and
// terminal before watch. The process is looked up by program because the terminal may have started
// time, with the game below it.
GameRun::GameRun(const std::string& program, Audio audio)
    : timeReport(folder.file("time-report")),
      terminal(optionsUnderTime(program, audio)),
      watch(terminal, findDescendant(program)) {
  if (watch.pid() < 0) throw Failure(program + " did not start");
  // Once this has passed, the title is on the screen, which is where reachRoundIntro expects to
  // send its first key.
  require(watch.spinUntil(
              [&] { return terminal.row(20).find("INSTRUCTIONS") != std::string::npos; }, 10000),
          "no title", terminal);
}

PtyOptions GameRun::optionsUnderTime(const std::string& program, Audio audio) const {
  PtyOptions options = optionsFor(program, folder);
  options.env = audioSettings(audio, folder);
  if (const char* time = gnuTime()) options.prefix = {time, "-v", "-o", timeReport.string()};
  return options;
}

// Goes from the title to the first round's introduction. Each answer is sent only after its prompt
// has been seen, so no key arrives ahead of the question it is meant for. A prompt that stays away
// throws Failure with the screen's text.
void reachRoundIntro(Watch& w, const std::function<void()>& atNamePrompt) {
  PtyTerminal& t = w.terminal();
  t.send("n");
  require(w.spinUntil([&] { return rowsHold(t, 1, 25, "TEAM 1>"); }, 10000), "no name prompt", t);
  // Runs while the game waits for the first name, before anything is typed; an empty function is
  // skipped.
  if (atNamePrompt) atNamePrompt();
  t.send("ALPHA\r");
  require(w.spinUntil([&] { return rowsHold(t, 1, 25, "TEAM 2>"); }, 5000), "no team 2 prompt", t);
  t.send("BRAVO\r");
  require(w.spinUntil([&] { return rowsHold(t, 1, 25, "(Y/N)"); }, 5000), "no confirmation", t);
  t.send("y");
  require(w.spinUntil([&] { return rowsHold(t, 8, 17, "ROUND 1"); }, 10000), "no round intro", t);
}

int remainingCount(const Picture& p) {
  std::string digits;
  // Cells that are not digits are passed over, so a number shorter than three digits may stand
  // anywhere in the field. With no digit at all the result is -1, which no real count can give.
  for (int x = 39; x <= 41; ++x) {
    char32_t ch = p.at(x, 23).ch;
    if (ch >= U'0' && ch <= U'9') digits.push_back(static_cast<char>(ch));
  }
  return digits.empty() ? -1 : std::stoi(digits);
}

std::vector<std::vector<Frame>> bursts(const std::vector<Frame>& frames, double gapMs) {
  std::vector<std::vector<Frame>> out;
  for (const Frame& f : frames) {
    // The gap runs from the end of the last frame to the start of the next, and one of exactly
    // gapMs does not split. With gapMs 10, frames at 0-2, 5-6 and 40-41 ms make two bursts: the
    // first two frames 3 ms apart, then the third after 34 ms. The empty test comes first because
    // back() needs an element.
    if (out.empty() || f.firstMs - out.back().back().lastMs > gapMs) out.emplace_back();
    out.back().push_back(f);
  }
  return out;
}

void listFrames(const std::string& phase, const std::vector<Frame>& frames) {
  if (std::getenv("BENCH_VERBOSE") == nullptr) return;
  // Starting from the first frame's own time makes its distance print as +0.00; later ones are
  // measured from start to start.
  double previous = frames.empty() ? 0 : frames.front().firstMs;
  for (const Frame& f : frames) {
    std::cerr << phase << ": at " << fixed(f.firstMs, 2) << " ms (+"
              << fixed(f.firstMs - previous, 2) << "), lasting " << fixed(f.lastMs - f.firstMs, 2)
              << " ms, " << f.bytes << " B for " << changedCells(f.before, f.after)
              << " changed cells (" << changedCellBytes(f.before, f.after) << " B needed)\n";
    previous = f.firstMs;
  }
}

}  // namespace pf::bench
