#include "viewer/document_viewer.h"

#include <string>

#include "console/kit.h"
#include "files/text_file.h"

namespace pf {

namespace {
constexpr size_t kLongestLine = 255;
}  // namespace

// The viewer never sets a colour or a window: everything is written on the
// whole screen in the colours the terminal had when the program started.
// Every byte of a document is drawn as a character, so control bytes and
// escape sequences in it show as glyphs and never reach the terminal.
void viewDocument(Console& con, std::string_view fileName, std::string_view header) {
  TextFile file;
  file.assign(fileName);
  file.openRead();
  con.writeLine(header);
  // The test comes after the line is written: an empty document still
  // shows one empty line.
  do {
    con.writeLine(file.readLine(kLongestLine));
  } while (!file.eof());
  file.close();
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
