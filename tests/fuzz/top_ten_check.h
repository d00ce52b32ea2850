// SPDX-License-Identifier: MIT
// The check shared by the top-ten fuzz target and the bad-file tests: a
// winner enters the "TP" file of the current folder, and the table is shown.
#pragma once

#include <cstdint>
#include <string>

namespace pf::test {

// Writes fileBytes as "TP", lets a winner with this score enter the table
// and shows it. Returns what went wrong, or "" when all is as it must be: a
// file that reads ends up as exactly ten well-formed entries that read back
// as the table the game built, with the winner in it; a file that does not
// read is error 106 and is left as it was.
std::string topTenProblem(const std::string& fileBytes, int16_t score);

}  // namespace pf::test
