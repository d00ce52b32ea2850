// SPDX-License-Identifier: MIT
// Drawing with the terminal description's own sequences, through the
// terminfo writer, straight to the terminal: no curses screen is kept, so
// memory does not grow with the window.
#pragma once

#include <string>
#include <vector>

#include "terminal/colour_map.h"
#include "terminal/display.h"
#include "terminal/terminfo_writer.h"

namespace pf {

class TerminfoDisplay final : public Display {
 public:
  TerminfoDisplay(const ColourTable& colours, bool unicode, bool defaultColours, int cols,
                  int rows);

  void resized(int cols, int rows) override;
  void drawField(const Screen& screen, bool everything) override;
  void drawSizeRequest(const std::vector<std::string>& lines) override;
  void leave(int row, int column, bool lineBelow) override;
  void resume() override {}
  bool heard(const TerminalReply& reply) override { return writer_.heard(reply); }
  bool awaitingReplies() const override { return writer_.awaitingReplies(); }

 private:
  TerminfoWriter writer_;
  int rows_;
};

// Writes all the bytes to the terminal (standard output), waiting where it
// is set not to block; gives up when the terminal is gone.
void writeToTerminal(const std::string& bytes);

}  // namespace pf
