// SPDX-License-Identifier: MIT
// The document viewer: the game's three documents, one after another, each
// under its header line, with Enter after each.
#pragma once

#include <array>
#include <string_view>

#include "console/console.h"

namespace pf {

struct Document {
  std::string_view fileName;
  std::string_view header;
};

// The documents in the order they are shown, with their header lines.
inline constexpr std::array<Document, 3> kDocuments{{
    {"readme.txt", "*********************THIS IS THE readme.txt FILE:*********************"},
    {"benefits.txt", "********************THIS IS THE benefits.txt FILE:********************"},
    {"registry.txt", "********************THIS IS THE registry.txt FILE:*********************"},
}};

// Writes the header line and every line of the document (each cut to 255
// characters, wrapping at the screen's edge), then waits for Enter. A
// missing document ends the program with run-time error 2.
void viewDocument(Console& con, std::string_view fileName, std::string_view header);
// Shows the three documents in order and ends with endProgram(0).
[[noreturn]] void showDocuments(Console& con);

}  // namespace pf
