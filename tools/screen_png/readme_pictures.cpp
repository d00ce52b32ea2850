// SPDX-License-Identifier: MIT
// Plays one whole game on the simulated platform, as a scripted player who
// answers each screen, and saves the screens a reader of the README should
// see as PNG pictures: the title, a round in play, a word claim, the bonus
// round and the top-ten table. The pictures come from the real game code,
// so they stay true as it changes.
//
// Usage: readme_pictures OUTPUT_FOLDER [DATA_FOLDER]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program_end.h"
#include "console/simulated_platform.h"
#include "game/game.h"
#include "game/main_flow.h"
#include "screen_png.h"

#ifndef PENTAFLASH_DATA_DIR
#define PENTAFLASH_DATA_DIR "data"
#endif

namespace fs = std::filesystem;

namespace {

bool shows(const pf::Screen& screen, std::string_view text) {
  return screen.picture().find(text) != std::string::npos;
}

// A dictionary word of five different letters that all stand on the board.
std::string claimableWord(const std::vector<std::string>& words, std::string_view board) {
  for (const std::string& w : words) {
    std::string left(board);
    bool ok = w.size() == 5 && std::set<char>(w.begin(), w.end()).size() == 5;
    for (char c : w) {
      size_t at = left.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      if (!ok || at == std::string::npos) {
        ok = false;
        break;
      }
      left[at] = ' ';
    }
    if (ok) return w;
  }
  return "";
}

class Player {
 public:
  Player(pf::Game& game, pf::SimulatedPlatform& sim, const fs::path& out,
         std::vector<std::string> words)
      : game_(game),
        sim_(sim),
        out_(out),
        words_(std::move(words)),
        font_(pf::png::loadDefaultFont()) {}

  // Answers the screen the game waits on.
  void onIdle() {
    const pf::Screen& s = game_.console.screen();
    if (shows(s, "WOULD YOU LIKE INSTRUCTIONS")) {
      save("title", s);
      return sim_.type("N");
    }
    if (shows(s, "TEAM 1>") && !named1_) return named1_ = true, sim_.type("ALPHA\r");
    if (shows(s, "TEAM 2>") && !named2_) return named2_ = true, sim_.type("BETA\r");
    if (shows(s, "ENTER WORD")) {
      if (!typedWord_) return typedWord_ = true, sim_.type(claimWord_);
      save("claim", s);
      return sim_.type("\r");
    }
    if (shows(s, "UNSCRAMBLE>")) {
      // The second word, with the first one's strike on the screen.
      if (++unscrambles_ == 2) save("bonus", s);
      return sim_.type("zzzzz\r");
    }
    if (shows(s, " TOP TEN ")) save("top-ten", s);
    if (shows(s, "PLAY AGAIN")) return sim_.type("n");
    if (shows(s, "SHOULD I ADD IT")) return sim_.type("N");
    if (shows(s, "(Y/N)") || shows(s, "(y/n)")) return sim_.type("Y");
    if (shows(s, "Remaining letters:") && shows(s, "PUSH YOUR BUTTON")) return dealing(s);
    sim_.type("\r");  // press ENTER to go on, and any other wait for a key
  }

  const std::set<std::string>& saved() const { return saved_; }

 private:
  // While letters are dealt: a picture once the board has filled a little,
  // then one claim of a word that the board holds.
  void dealing(const pf::Screen& s) {
    if (game_.state.letterPool.size() > 60) return;
    if (!saved_.count("round")) save("round", s);
    if (claimed_) return;
    std::string w = claimableWord(words_, game_.state.board.view());
    if (w.empty()) return;
    claimed_ = true;
    claimWord_ = w;
    sim_.type("A");
  }

  void save(const std::string& name, const pf::Screen& s) {
    if (saved_.count(name)) return;
    saved_.insert(name);
    std::string path = (out_ / (name + ".png")).string();
    if (!pf::png::writePng(pf::png::renderScreen(s, font_), path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
  }

  pf::Game& game_;
  pf::SimulatedPlatform& sim_;
  fs::path out_;
  std::vector<std::string> words_;
  pf::png::CellFont font_;
  std::set<std::string> saved_;
  int unscrambles_ = 0;
  bool named1_ = false, named2_ = false, claimed_ = false, typedWord_ = false;
  std::string claimWord_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [DATA_FOLDER]\n", argv[0]);
    return 2;
  }
  fs::path out = fs::absolute(argv[1]);
  fs::path data = fs::absolute(argc > 2 ? argv[2] : PENTAFLASH_DATA_DIR);
  fs::create_directories(out);
  pf::png::CellFont probe = pf::png::loadDefaultFont();
  if (probe.size() == 0) {
    std::fprintf(stderr, "no font found: install console-setup-linux or unifont\n");
    return 1;
  }

  // The game plays in a scratch folder holding copies of the delivered files.
  std::string tmpl = (fs::temp_directory_path() / "pf-pictures-XXXXXX").string();
  fs::path play = ::mkdtemp(tmpl.data());
  for (const auto& entry : fs::directory_iterator(data))
    fs::copy(entry.path(), play / entry.path().filename());
  std::vector<std::string> words;
  {
    std::ifstream in(play / "dictiona");
    std::string w;
    while (std::getline(in, w)) {
      while (!w.empty() && (w.back() == '\r' || w.back() == ' ')) w.pop_back();
      words.push_back(w);
    }
  }
  fs::path previous = fs::current_path();
  fs::current_path(play);

  pf::SimulatedPlatform sim(7);
  pf::Console console(sim);
  pf::Game game(console, pf::PacingProfile::quick);
  Player player(game, sim, out, words);
  sim.onIdle = [&](pf::SimulatedPlatform&) { player.onIdle(); };
  sim.limitMs = 4ull * 3600 * 1000;
  int status = 0;
  try {
    pf::gameMain(game);
  } catch (const pf::ProgramEnd& end) {
    status = end.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the scripted game stopped: %s\n%s\n", e.what(),
                 console.screen().picture().c_str());
    status = 1;
  }
  fs::current_path(previous);
  fs::remove_all(play);
  for (const char* name : {"title", "round", "claim", "bonus", "top-ten"}) {
    if (!player.saved().count(name)) {
      std::fprintf(stderr, "no picture of the %s screen was taken\n", name);
      status = 1;
    }
  }
  return status;
}
