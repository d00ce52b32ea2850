// The game program. PENTAFLASH_PACING names the pacing it is built with.
#include "game/main_flow.h"
#include "terminal/run_program.h"

#ifndef PENTAFLASH_PACING
#define PENTAFLASH_PACING standard
#endif

int main() {
  return pf::runProgram([](pf::Console& console) {
    pf::Game game(console, pf::PacingProfile::PENTAFLASH_PACING);
    pf::gameMain(game);
  });
}
