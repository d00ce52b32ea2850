// SPDX-License-Identifier: MIT
// Whole programs on the simulated platform, every frame drawn by the
// terminfo writer on an emulated terminal, which may do less than its
// description says (no repeat, blanks brought in by inserting or
// scrolling in the default colours, no erase in the pen's colour): after
// each frame the terminal shows exactly what the screen holds, and no frame
// but the first erases the whole screen at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/console.h"
#include "emulated_terminal.h"
#include "game/main_flow.h"
#include "support/auto_player.h"
#include "support/key_script.h"
#include "support/sim_game.h"
#include "viewer/document_viewer.h"

namespace pf::test {
namespace {

struct Case {
  const char* term;
  const TerminalModel* model;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.term << " on " << c.model->name;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.term) + "_" + info.param.model->name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Hands every frame the platform is shown to the writer and its terminal,
// and keeps the first frame the terminal shows wrongly.
class FrameReplay {
 public:
  FrameReplay(SimulatedPlatform& sim, const Case& c) : drawing_(c.term, true, *c.model) {
    sim.onPresent = [this](const Screen& screen) {
      ++frames_;
      drawing_.draw(screen);
      if (!fault_.empty()) return;
      std::string wrong = differences(drawing_.terminal, screen, drawing_.table, true);
      if (!wrong.empty())
        fault_ = "frame " + std::to_string(frames_) + ":\n" + wrong + screen.picture();
    };
  }
  bool ready() const { return drawing_.terminal.ok(); }
  int frames() const { return frames_; }
  size_t bytes() const { return drawing_.bytesSent; }
  int wholeScreenErases() const { return drawing_.terminal.wholeScreenErases(); }
  const std::string& fault() const { return fault_; }

 private:
  WriterOnTerminal drawing_;
  int frames_ = 0;
  std::string fault_;
};

class WholeGameReplay : public ::testing::TestWithParam<Case> {};

// A quick game with everything a game shows: the title running for half a
// minute, the instructions, the names, a word claimed and added, a word
// rejected, rounds ended early, the bonus round, the top-ten table, the
// play-again question and the goodbye.
TEST_P(WholeGameReplay, EveryFrameIsExact) {
  for (const PacingProfile* pacing : {&PacingProfile::quick, &PacingProfile::standard}) {
    SCOPED_TRACE(pacing->name);
    TempFolder folder;
    for (const char* name : {"dictiona", "WORDS", "TP"}) folder.copyDataFile(name);
    SimGame sg(*pacing);
    sg.sim.limitMs = 6ull * 3600 * 1000;
    FrameReplay replay(sg.sim, GetParam());
    ASSERT_TRUE(replay.ready());

    auto seen = std::make_shared<EverythingSeen>();
    AutoPlayer player(sg, everythingPlan(seen));
    // The title runs on its own for half a minute before anyone answers it.
    auto answer = sg.sim.onIdle;
    sg.sim.onIdle = [&](SimulatedPlatform& sim) {
      if (sim.now() < 30000 && sg.row(20).find("INSTRUCTIONS") != std::string::npos) return;
      answer(sim);
    };

    EXPECT_EQ(exitStatusOf([&] { gameMain(sg.game); }), 0) << player.logText() << sg.picture();
    EXPECT_TRUE(seen->claimed && seen->rejected) << player.logText();
    EXPECT_GT(replay.frames(), 300);
    EXPECT_EQ(replay.fault(), "") << replay.frames() << " frames";
    // Only the first frame's clear would put a screen in tmux's history.
    EXPECT_EQ(replay.wholeScreenErases(), 1);
  }
}

// The viewer through its three documents.
TEST_P(WholeGameReplay, EveryFrameOfTheViewerIsExact) {
  TempFolder folder;
  for (const Document& doc : kDocuments) folder.copyDataFile(std::string(doc.fileName));
  SimulatedPlatform sim;
  Console con(sim);
  FrameReplay replay(sim, GetParam());
  ASSERT_TRUE(replay.ready());
  KeyScript keys(sim, {"\r", "\r", "\r"});
  EXPECT_EQ(exitStatusOf([&] { showDocuments(con); }), 0);
  EXPECT_GE(replay.frames(), 3);
  EXPECT_EQ(replay.fault(), "") << replay.frames() << " frames";
}

INSTANTIATE_TEST_SUITE_P(Terminals, WholeGameReplay,
                         ::testing::Values(Case{"xterm-256color", &kLibvterm},
                                           Case{"xterm-256color", &kNoRepeat},
                                           Case{"xterm-256color", &kScrollsInDefault},
                                           Case{"xterm-256color", &kInsertsInDefault},
                                           Case{"xterm-256color", &kGnuScreen},
                                           Case{"screen", &kGnuScreen}, Case{"linux", &kLibvterm}),
                         caseName);

}  // namespace
}  // namespace pf::test
