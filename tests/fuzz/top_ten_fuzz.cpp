// Fuzz target: the top-ten reader. The input is the "TP" file, except its
// first two bytes, which give the winning score. The winner enters the table
// and the table is shown. Checks: a file that reads ends up as exactly ten
// well-formed entries that read back as the table the game built, with the
// winner in it; one that does not read is error 106 and is left as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "console/program_end.h"
#include "console/simulated_platform.h"
#include "console/text_file.h"
#include "fuzz/fuzz_file.h"
#include "game/top_ten.h"
#include "support/sim_game.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool inScratchFolder = [] {
    return ::chdir(pf::test::writeFuzzFile("TP", nullptr, 0).c_str()) == 0;
  }();
  check(inScratchFolder);
  pf::test::writeFuzzFile("TP", data + 2, size - 2);
  std::string before = fileBytes("TP");
  int16_t score = static_cast<int16_t>(data[0] | data[1] << 8);

  pf::test::SimGame sg(pf::PacingProfile::quick);
  pf::GameState& s = sg.game.state;
  s.winningTeam = 1;
  s.teams[1].name = "WINNER";
  s.teams[1].score = score;
  sg.sim.onIdle = [](pf::SimulatedPlatform& sim) { sim.type("\r"); };
  try {
    pf::enterAndShowTopTen(sg.game);
  } catch (const pf::RuntimeError& error) {
    check(error.code == pf::ioerror::kInvalidNumber);
    check(fileBytes("TP") == before);
    return 0;
  }
  // The table the game holds is the one in the file, entry by entry.
  pf::TextFile f;
  f.assign("TP");
  f.openRead();
  bool winnerFound = false;
  std::string expected;
  for (int i = 1; i <= 10; ++i) {
    const pf::TopTenEntry& entry = s.topTen.entries[i];
    std::string name = entry.name.str();
    check(name.size() <= 8);
    check(f.readLine(255) == name);
    check(f.readNumber() == entry.score);
    check(f.readLine(255).empty());
    winnerFound |= name == "WINNER" && entry.score == score;
    expected += name + "\r\n" + std::to_string(entry.score) + "\r\n";
  }
  check(f.eof());
  f.close();
  check(winnerFound);
  check(fileBytes("TP") == expected);
  return 0;
}
