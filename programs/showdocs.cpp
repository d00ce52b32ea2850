// SPDX-License-Identifier: MIT
// showdocs: the viewer for the game's documentation files.
#include "launch/program_start.h"
#include "terminal/run_program.h"
#include "viewer/document_viewer.h"

int main(int argc, char** argv) {
  pf::ProgramDescription program{
      "showdocs", "Shows the game's three documents one after another.", false, {}};
  for (const pf::Document& document : pf::kDocuments)
    program.ownFiles.emplace_back(document.fileName);
  pf::ProgramStart start = pf::startProgram(program, argc, argv);
  if (!start.run) return start.status;
  // The viewer plays no tone: it never loads the audio library.
  return pf::runProgram([](pf::Console& console) { pf::showDocuments(console); },
                        pf::ProgramSettings{.sound = false});
}
