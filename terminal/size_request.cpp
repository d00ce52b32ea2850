// SPDX-License-Identifier: MIT
#include "terminal/size_request.h"

#include <algorithm>

namespace pf {

namespace {

// Words of text laid out in lines of at most width characters.
void wrapWords(const std::string& text, size_t width, std::vector<std::string>& out) {
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    // Without a further space find() gives npos, which min() turns into the text's end; start then
    // passes the end and the loop stops.
    size_t end = std::min(text.find(' ', start), text.size());
    std::string word = text.substr(start, end - start);
    start = end + 1;
    // The 1 is the joining space. At width 12, "Please make" takes 11, and adding "this" would
    // take 16, so a new line starts.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  out.push_back(line);
}

}  // namespace

std::vector<std::string> sizeRequestLines(int cols, int rows, int needCols, int needRows) {
  const std::string sentences[] = {
      "Please make this window larger.",
      "It needs " + std::to_string(needCols) + " columns and " + std::to_string(needRows) +
          " rows;",
      "it has " + std::to_string(cols) + " columns and " + std::to_string(rows) + " rows.",
  };
  // At least 1, because a negative cols would become a huge size_t.
  size_t width = static_cast<size_t>(std::max(cols, 1));
  std::vector<std::string> lines;
  for (const std::string& sentence : sentences) wrapWords(sentence, width, lines);
  // Lines are dropped from the end, so a low window keeps the plea and loses the numbers.
  lines.resize(std::min(lines.size(), static_cast<size_t>(std::max(rows, 0))));
  for (std::string& line : lines) line.resize(std::min(line.size(), width));
  return lines;
}

}  // namespace pf
