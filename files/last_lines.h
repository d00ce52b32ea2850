// SPDX-License-Identifier: MIT
// The last lines read from a text, for a reader that needs only the end of
// it: a ring of a fixed number of lines, each of a fixed greatest length,
// whose room is set aside once, so keeping a line never allocates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

class LastLines {
 public:
  // Keeps the last `count` lines (at least one), each cut to maxLen
  // characters.
  LastLines(size_t count, size_t maxLen);

  size_t maxLen() const { return maxLen_; }
  size_t capacity() const { return ring_.size(); }
  // How many lines are kept, and the i-th of them, oldest first.
  size_t size() const { return size_; }
  std::string_view operator[](size_t i) const;

  // Keeps a line (its first maxLen characters), giving up the oldest when
  // the ring is full.
  void keep(std::string_view line);

 private:
  size_t maxLen_;
  std::vector<std::string> ring_;
  size_t next_ = 0;  // where the next line goes
  size_t size_ = 0;
};

}  // namespace pf
