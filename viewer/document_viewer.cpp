// SPDX-License-Identifier: MIT
#include "viewer/document_viewer.h"

#include "console/kit.h"
#include "files/last_lines.h"
#include "files/text_file.h"

namespace pf {

namespace {

constexpr size_t kLongestLine = 255;
// Every line takes at least one row, and its line end leaves the cursor on
// the row below it: at most this many of the last lines are above the
// cursor's row, and nothing written before them is left on the screen.
constexpr size_t kLinesInView = Screen::kHeight - 1;

}  // namespace

// The viewer never sets a colour or a window: everything is written on the
// whole screen in the colours the terminal had when the program started.
// Every byte of a document is drawn as a character, so control bytes and
// escape sequences in it show as glyphs and never reach the terminal.
//
// The screen is shown only at the Enter wait, so of a long document only its
// last screenful is ever seen: the document is read through, keeping its
// last lines, and only those are written. The screen ends as it would had
// every line been written, without the cost of scrolling each line through
// it, and the lines passed over cost only the search for their ends.
void viewDocument(Console& con, std::string_view fileName, std::string_view header) {
  TextFile file;
  file.assign(fileName);
  file.openRead();
  con.writeLine(header);
  LastLines last(kLinesInView, kLongestLine);
  auto writeLastLines = [&] {
    for (size_t i = 0; i < last.size(); ++i) con.writeLine(last[i]);
  };
  try {
    // An empty document still shows one empty line.
    file.readLastLines(last);
  } catch (...) {
    writeLastLines();  // a failed read leaves the screen as it had come to be
    throw;
  }
  file.close();
  writeLastLines();
  waitForEnter(con);
}

void showDocuments(Console& con) {
  for (const Document& doc : kDocuments) {
    con.clearWindow();
    viewDocument(con, doc.fileName, doc.header);
  }
  con.endProgram(0);
}

}  // namespace pf
