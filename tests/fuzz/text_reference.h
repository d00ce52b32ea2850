// SPDX-License-Identifier: MIT
// What reading a text file line by line must give, worked out from the
// conventions in the plainest way, to check the reader against.
#pragma once

#include <string>
#include <vector>

namespace pf::test {

// Cut at the first byte 26, split at CR LF, CR or LF, keep the first maxLen
// characters of each line; text after the last line end is a line too.
inline std::vector<std::string> expectedLines(const std::string& bytes, size_t maxLen) {
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line.substr(0, maxLen));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line.substr(0, maxLen));
  return lines;
}

}  // namespace pf::test
