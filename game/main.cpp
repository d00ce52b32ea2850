// The game program. PENTAFLASH_PACING names the pacing it is built with.
#include "console/run_program.h"
#include "game/main_flow.h"

#ifndef PENTAFLASH_PACING
#define PENTAFLASH_PACING standard
#endif

int main() {
  return pf::runProgram([](pf::Console& console) {
    pf::Game game(console, pf::PacingProfile::PENTAFLASH_PACING);
    pf::gameMain(game);
  });
}
