// SPDX-License-Identifier: MIT
#include "files/last_lines.h"

#include <algorithm>

namespace pf {

// Keeps lines in a ring whose strings are reused, next_ marking the slot to overwrite.
LastLines::LastLines(size_t count, size_t maxLen)
    : maxLen_(maxLen), ring_(std::max<size_t>(count, 1)) {
  for (std::string& line : ring_) line.reserve(maxLen);
}

std::string_view LastLines::operator[](size_t i) const {
  // Adding the ring size first avoids unsigned underflow: 3 slots, next_ 1, size_ 3 puts the
  // oldest at 1.
  size_t at = next_ + ring_.size() - size_ + i;
  return ring_[at % ring_.size()];
}

void LastLines::keep(std::string_view line) {
  ring_[next_].assign(line.substr(0, maxLen_));
  if (++next_ == ring_.size()) next_ = 0;
  if (size_ < ring_.size()) ++size_;
}

}  // namespace pf
