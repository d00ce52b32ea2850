// SPDX-License-Identifier: MIT
#include "fuzz/top_ten_check.h"

#include <fstream>
#include <iterator>

#include "console/simulated_platform.h"
#include "files/runtime_error.h"
#include "files/text_file.h"
#include "game/top_ten.h"
#include "support/sim_game.h"

namespace pf::test {

namespace {

// Binary mode keeps CR LF pairs as they are, which the exact comparisons below need. A file that
// cannot be opened gives an empty string, not an error.
std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string topTenProblem(const std::string& bytes, int16_t score) {
  {
    // The inner scope closes the stream, and so flushes it, before the game opens the same file.
    std::ofstream out("TP", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  SimGame sg(PacingProfile::quick);
  GameState& s = sg.game.state;
  s.winningTeam = 1;
  s.teams[1].name = "WINNER";
  s.teams[1].score = score;
  // Enter is typed whenever the simulation goes idle, so the game is not left waiting for a key
  // that never comes.
  sg.sim.onIdle = [](SimulatedPlatform& sim) { sim.type("\r"); };
  try {
    enterAndShowTopTen(sg.game);
  } catch (const RuntimeError& error) {
    if (error.code != ioerror::kInvalidNumber) return "run-time error " + error.report();
    if (fileBytes("TP") != bytes) return "a file that did not read was changed";
    return "";
  }
  // The table the game holds is the one in the file, entry by entry.
  TextFile f;
  f.assign("TP");
  f.openRead();
  bool winnerFound = false;
  std::string expected;
  for (int i = 1; i <= 10; ++i) {
    const TopTenEntry& entry = s.topTen.entries[i];
    std::string name = entry.name.str();
    std::string where = "entry " + std::to_string(i) + ": ";
    if (name.size() > 8) return where + "name longer than 8";
    if (f.readLine(255) != name) return where + "name line differs from the table";
    if (f.readNumber() != entry.score) return where + "score line differs from the table";
    // Reading the number leaves the rest of its line behind. This read takes it, line end
    // included, so that the next name is read from its own line.
    if (!f.readLine(255).empty()) return where + "text after the score";
    // Name and score must match in the same entry: the input may already hold a WINNER with
    // another score.
    winnerFound |= name == "WINNER" && entry.score == score;
    expected += name + "\r\n" + std::to_string(entry.score) + "\r\n";
  }
  if (!f.eof()) return "more than ten entries";
  f.close();
  if (!winnerFound) return "the winner is not in the table";
  if (fileBytes("TP") != expected) return "the file is not ten CR LF entries";
  return "";
}

}  // namespace pf::test
