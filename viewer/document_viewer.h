// The document viewer: the game's three documents, one after another, each
// under its header line, with Enter after each.
#pragma once

#include <string_view>

#include "console/console.h"

namespace pf {

void viewDocument(Console& con, std::string_view fileName, std::string_view header);
// Shows the three documents in order and ends with endProgram(0).
[[noreturn]] void showDocuments(Console& con);

}  // namespace pf
