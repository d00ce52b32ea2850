// SPDX-License-Identifier: MIT
// What most tests stand on: a game on the simulated platform, in a fresh
// temporary folder that is the current folder for the test's lifetime.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/program_end.h"
#include "console/simulated_platform.h"
#include "files/runtime_error.h"
#include "game/game.h"

namespace pf::test {

// Makes a fresh temporary folder the current folder; restores the old one
// and removes the folder at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file with exactly these bytes.
  void write(const std::string& name, std::string_view bytes) const;
  // The file's bytes, or "<missing>".
  std::string read(const std::string& name) const;
  // Copies a delivered data file into the folder.
  void copyDataFile(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Joins lines with CR LF after each.
std::string crlf(std::initializer_list<std::string_view> lines);

// A game on a simulated platform (SimulatedPlatform or one derived from it).
template <typename SimPlatform>
struct BasicSimGame {
  explicit BasicSimGame(const PacingProfile& pacing = PacingProfile::standard, uint32_t seed = 1)
      : sim(seed), console(sim), game(console, pacing) {}

  SimPlatform sim;
  Console console;
  Game game;

  const Screen& screen() const { return console.screen(); }
  // Text of screen row y, columns x1..x2.
  std::string row(int y, int x1 = 1, int x2 = 80) const { return screen().rowText(y, x1, x2); }
  const Cell& cell(int x, int y) const { return screen().cell(x, y); }
  std::string picture() const { return screen().picture(); }
};

using SimGame = BasicSimGame<SimulatedPlatform>;

// Runs f and returns the exit status of the endProgram it ends with, or -1
// when it returns normally. A RuntimeError comes back as its code.
template <typename F>
int exitStatusOf(F&& f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (const RuntimeError& error) {
    return error.code;
  }
  return -1;
}

}  // namespace pf::test
