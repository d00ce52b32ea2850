// SPDX-License-Identifier: MIT
// The ncurses replayer checked against a real ncurses program: nano is
// driven through a document (opening it, paging, moving the cursor,
// typing, cutting a line, searching, leaving), each of its writes kept
// with the screen it leaves, and the replayer that the bytes figures set
// the programs beside draws the same screens. Where it sends about what
// nano sends, its figures stand for what a curses program sends.
#pragma once

namespace pf::bench {

// On xterm-256color, screen and linux.
void cursesBesideNano();

}  // namespace pf::bench
