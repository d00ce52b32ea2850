// SPDX-License-Identifier: MIT
// Running a built program in a pseudo-terminal for the benchmark: a fresh
// folder of data files, the program under GNU time, the steps through the
// game's first screens, and frames grouped into bursts.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_watch.h"
#include "pty_terminal.h"

namespace pf::bench {

// A measurement that could not be made; its message says why.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws a Failure with what and the screen unless ok.
void require(bool ok, const std::string& what, const e2e::PtyTerminal& t);

// A fresh folder with the delivered data files, removed afterwards.
struct GameFolder {
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;
  std::filesystem::path file(const std::string& name) const { return path / name; }
  std::filesystem::path path;
};

std::string readFile(const std::filesystem::path& path);

// Whether any of rows y1 to y2 holds text.
bool rowsHold(const e2e::PtyTerminal& t, int y1, int y2, const std::string& text);

e2e::PtyOptions optionsFor(const std::string& program, const GameFolder& folder);

// The audio a program is run with: an ALSA configuration in the run's
// folder. The pseudo-terminal runs every program on a null device unless
// told otherwise.
enum class Audio {
  dummy,    // a device that takes the samples and plays nothing
  disk,     // a device that takes them into a file of the folder
  machine,  // a machine without a sound card: the device does not open
};
// The settings for it.
std::vector<std::string> audioSettings(Audio audio, const GameFolder& folder);
std::string audioName(Audio audio);

// GNU time's path, or nullptr.
const char* gnuTime();

// The peak resident set in kB from GNU time -v's report, if it holds one.
std::optional<long> peakRssKb(const std::filesystem::path& timeReport);

// A game program in a pseudo-terminal, under GNU time for its peak memory,
// once its title screen shows.
struct GameRun {
  explicit GameRun(const std::string& program, Audio audio = Audio::dummy);
  e2e::PtyOptions optionsUnderTime(const std::string& program, Audio audio) const;

  GameFolder folder;
  std::filesystem::path timeReport;
  e2e::PtyTerminal terminal;
  Watch watch;
};

// Through the title (no instructions), the team names and the round intro
// up to its stream; atNamePrompt runs while the first name is asked for.
void reachRoundIntro(Watch& w, const std::function<void()>& atNamePrompt = {});

// The remaining-letters count on the round screen, or -1.
int remainingCount(const Picture& p);

// Frames grouped into bursts: a gap of more than gapMs starts a new one.
std::vector<std::vector<Frame>> bursts(const std::vector<Frame>& frames, double gapMs);

// With BENCH_VERBOSE set, every frame of a phase is listed on standard error.
void listFrames(const std::string& phase, const std::vector<Frame>& frames);

}  // namespace pf::bench
