// SPDX-License-Identifier: MIT
// The terminfo writer alone, over the frames of a minute of the title and
// of whole simulated games (quick and standard, with claims, rejections, an
// addition, the bonus round, the top ten, play again and the goodbye), on
// xterm-256color, screen and linux. The frames are recorded first; then
// each set is drawn by a fresh writer, again and again, and the time per
// frame is given beside the bytes and a checksum of them. A change that
// should only make the writer cheaper must leave every checksum as it was.
//
// Its instruction counts are repeatable where time is not:
//   valgrind --tool=callgrind --toggle-collect='pf::TerminfoWriter::frame*'
//       build/bench/bench/writer_frames 1
// Usage: writer_frames [ROUNDS [SETS [EVICT_MB]]]: ROUNDS draws of each set
// (default 20); SETS the sets to draw, of "title", "quick" and "standard"
// (default all of them); EVICT_MB, when given, a buffer of that many MiB
// read through before each frame, so that each frame finds the caches as a
// program does that wakes from a sleep on a busy machine (the time is then
// that of the frames alone).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/main_flow.h"
#include "support/auto_player.h"
#include "support/sim_game.h"
#include "terminal/colour_map.h"
#include "terminal/terminfo.h"
#include "terminal/terminfo_writer.h"

namespace pf::test {
namespace {

struct FrameSet {
  std::string name;
  std::vector<Screen> frames;
};

// A minute of the title, nobody answering it.
FrameSet title() {
  TempFolder folder;
  for (const char* name : {"dictiona", "WORDS", "TP"}) folder.copyDataFile(name);
  SimGame sg(PacingProfile::standard);
  FrameSet set{"a minute of the title", {}};
  sg.sim.onPresent = [&](const Screen& s) { set.frames.push_back(s); };
  sg.sim.onIdle = [](SimulatedPlatform& sim) {
    if (sim.now() > 60000) throw ProgramEnd{0};
  };
  exitStatusOf([&] { gameMain(sg.game); });
  return set;
}

// A whole game at the pace, through everything it shows.
FrameSet wholeGame(const PacingProfile& pacing) {
  TempFolder folder;
  for (const char* name : {"dictiona", "WORDS", "TP"}) folder.copyDataFile(name);
  SimGame sg(pacing);
  FrameSet set{std::string("a whole ") + pacing.name + " game", {}};
  sg.sim.onPresent = [&](const Screen& s) { set.frames.push_back(s); };
  AutoPlayer player(sg, everythingPlan(std::make_shared<EverythingSeen>()));
  exitStatusOf([&] { gameMain(sg.game); });
  return set;
}

struct Drawn {
  size_t bytes = 0;
  uint64_t checksum = 1469598103934665603ull;  // FNV-1a over every byte
  double seconds = 0;
};

// Reads a buffer larger than the caches, a cache line at a time, so that
// what the next frame needs must come from memory again.
class CacheEvictor {
 public:
  explicit CacheEvictor(size_t mib) : buffer_(mib << 20, 1) {}
  bool active() const { return !buffer_.empty(); }
  void evict() {
    unsigned sum = 0;
    for (size_t i = 0; i < buffer_.size(); i += 64) sum += buffer_[i];
    sink_ = sum;
  }

 private:
  std::vector<unsigned char> buffer_;
  volatile unsigned sink_ = 0;
};

// The frames drawn by a fresh writer that knows the terminal repeats
// characters, as a terminal that answers its question says.
Drawn draw(const FrameSet& set, const ColourTable& table, CacheEvictor& evictor) {
  TerminfoWriter writer(table, true, terminfo::has(terminfo::Str::origPair), Screen::kWidth);
  Drawn d;
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  auto start = Clock::now();
  for (size_t i = 0; i < set.frames.size(); ++i) {
    if (evictor.active()) {
      evictor.evict();
      start = Clock::now();
    }
    const std::string& bytes = writer.frame(set.frames[i], i == 0);
    if (i == 0) writer.heard(TerminalReply{TerminalReply::Kind::cursorPosition, 2, 4});
    if (evictor.active()) spent += Clock::now() - start;
    d.bytes += bytes.size();
    for (unsigned char c : bytes) d.checksum = (d.checksum ^ c) * 1099511628211ull;
  }
  if (!evictor.active()) spent = Clock::now() - start;
  d.seconds = std::chrono::duration<double>(spent).count();
  return d;
}

}  // namespace
}  // namespace pf::test

int main(int argc, char** argv) {
  using namespace pf;
  using namespace pf::test;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string only = argc > 2 ? argv[2] : "title,quick,standard";
  CacheEvictor evictor(argc > 3 ? static_cast<size_t>(std::max(0, std::atoi(argv[3]))) : 0);
  std::vector<FrameSet> sets;
  if (only.find("title") != std::string::npos) sets.push_back(title());
  if (only.find("quick") != std::string::npos) sets.push_back(wholeGame(PacingProfile::quick));
  if (only.find("standard") != std::string::npos)
    sets.push_back(wholeGame(PacingProfile::standard));
  std::printf("%-16s %-24s %7s %9s %18s %12s %12s\n", "terminal", "frames of", "frames", "bytes",
              "checksum", "median µs/f", "worst µs/f");
  for (const char* term : {"xterm-256color", "screen", "linux"}) {
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    bool loaded = terminfo::load(term, devNull);
    ::close(devNull);
    if (!loaded) {
      std::fprintf(stderr, "writer_frames: no description of %s\n", term);
      return 1;
    }
    ColourTable table(depthForColours(terminfo::number(terminfo::Num::colours)));
    for (const FrameSet& set : sets) {
      std::vector<double> perFrame;
      Drawn d;
      for (int r = 0; r < rounds; ++r) {
        d = draw(set, table, evictor);
        perFrame.push_back(d.seconds * 1e6 / static_cast<double>(set.frames.size()));
      }
      std::sort(perFrame.begin(), perFrame.end());
      std::printf("%-16s %-24s %7zu %9zu %016" PRIx64 " %12.2f %12.2f\n", term, set.name.c_str(),
                  set.frames.size(), d.bytes, d.checksum, perFrame[perFrame.size() / 2],
                  perFrame.back());
    }
    terminfo::unload();
  }
  return 0;
}
