// SPDX-License-Identifier: MIT
// The game program. PENTAFLASH_PACING names the pacing it is built with,
// PENTAFLASH_PROGRAM the name it is installed under.
#include "game/main_flow.h"
#include "launch/program_start.h"
#include "terminal/run_program.h"

#ifndef PENTAFLASH_PACING
#define PENTAFLASH_PACING standard
#endif
#ifndef PENTAFLASH_PROGRAM
#define PENTAFLASH_PROGRAM "pentaflash"
#endif

int main(int argc, char** argv) {
  const pf::ProgramDescription program{
      PENTAFLASH_PROGRAM,
      "A word-spotting party game for two teams sharing one keyboard and one 80x25 screen.", true,
      pf::deliveredFilesOf("pentaflash")};
  pf::ProgramStart start = pf::startProgram(program, argc, argv);
  if (!start.run) return start.status;
  return pf::runProgram(
      [](pf::Console& console) {
        pf::Game game(console, pf::PacingProfile::PENTAFLASH_PACING);
        pf::gameMain(game);
      },
      {.sound = !start.mute, .bell = start.bell});
}
