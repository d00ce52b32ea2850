// SPDX-License-Identifier: MIT
#include "terminal/terminfo_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "terminal/terminfo.h"

namespace pf {

void writeToTerminal(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {  // a terminal set not to block: wait until it takes more
      pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      ::poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the terminal is gone: the next wait finds out
    done += static_cast<size_t>(n);
  }
}

TerminfoDisplay::TerminfoDisplay(const ColourTable& colours, bool unicode, bool defaultColours,
                                 int cols, int rows)
    : writer_(colours, unicode, defaultColours, cols, rows), rows_(rows) {}

void TerminfoDisplay::resized(int cols, int rows) {
  writer_.resized(cols, rows);
  rows_ = rows;
}

void TerminfoDisplay::drawField(const Screen& screen, bool everything) {
  writeToTerminal(writer_.frame(screen, everything));
}

void TerminfoDisplay::drawSizeRequest(const std::vector<std::string>& lines) {
  // Whatever pen the field was drawn with, the request is in the
  // terminal's own colours, on a screen cleared in them; afterwards the
  // writer knows nothing of what the terminal shows.
  writer_.park();
  using terminfo::Str;
  std::string out =
      terminfo::bytes(Str::exitAttributes) + terminfo::bytes(Str::origPair) + writer_.clearing();
  int row = 0;
  for (const std::string& line : lines) {
    out += terminfo::bytes(Str::cursorAddress, row++, 0);
    out += line;
  }
  out += terminfo::bytes(Str::cursorAddress, std::min(row, rows_ - 1), 0);
  writeToTerminal(out);
}

void TerminfoDisplay::leave(int row, int column, bool lineBelow) {
  std::string out = writer_.leaving(column + 1, row + 1);
  if (lineBelow) out += "\r\n";
  writeToTerminal(out);
}

}  // namespace pf
