// SPDX-License-Identifier: MIT
// A way of drawing on the terminal: the field from a Screen, or the request
// for a larger window. The terminfo display writes the description's
// sequences itself; the curses display is the fallback for terminals that
// need curses' care.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/key_decoder.h"

namespace pf {

class Display {
 public:
  virtual ~Display() = default;
  // The window is cols x rows now; what it shows is unknown.
  virtual void resized(int cols, int rows) = 0;
  // Brings the terminal from what it shows to the screen, its cursor at
  // the screen's; with everything, the terminal is cleared and all drawn.
  virtual void drawField(const Screen& screen, bool everything) = 0;
  // Clears the terminal and shows the lines from its top left in the
  // terminal's own default colours, the cursor below them.
  virtual void drawSizeRequest(const std::vector<std::string>& lines) = 0;
  // Gives the terminal its normal attributes and default colours back and
  // leaves its cursor at (row, column), 0-based, on a line of its own below
  // when lineBelow; what it shows is unknown afterwards.
  virtual void leave(int row, int column, bool lineBelow) = 0;
  // The program has the terminal again after leave.
  virtual void resume() = 0;
  // The terminal answered a question the display asked it; true when the
  // field must be drawn again whole.
  virtual bool heard(const TerminalReply&) { return false; }
  // A question the display asked is still to be answered.
  virtual bool awaitingReplies() const { return false; }
};

}  // namespace pf
