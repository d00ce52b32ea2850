// showdocs: the viewer for the game's documentation files.
#include "terminal/run_program.h"
#include "viewer/document_viewer.h"

int main() {
  return pf::runProgram([](pf::Console& console) { pf::showDocuments(console); });
}
