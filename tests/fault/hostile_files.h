// SPDX-License-Identifier: MIT
// Hostile top-ten files for the tests that feed the game bad input: names
// with escape sequences, NULs and too many letters, scores out of range or
// with junk, blank lines, every kind of line end and now and then byte 26.
#pragma once

#include <iterator>
#include <random>
#include <string>

namespace pf::test {

inline const char* const kLineEnds[] = {"\r\n", "\n", "\r"};

inline std::string hostileTopTen(std::mt19937& random) {
  using namespace std::string_literals;
  const std::string names[] = {"ACES",  "",     "TENLETTERS", "\x1b[2J\x1b]0;x\x07",
                               "A\0B"s, "  12", "\xff\xfe",   "-5"};
  const char* const scores[] = {"300",       "-20",    "0",        "32767", "-32768",
                                "32768",     "-32769", "99999999", "12abc", "lots",
                                " 7 points", "",       "+4",       "\t9"};
  std::string bytes;
  for (int n = static_cast<int>(random() % 24); n > 0; --n) {
    bytes += n % 2 ? names[random() % std::size(names)] : scores[random() % std::size(scores)];
    bytes += kLineEnds[random() % 3];
  }
  if (random() % 8 == 0) bytes.insert(random() % (bytes.size() + 1), 1, '\x1a');
  return bytes;
}

}  // namespace pf::test
