// SPDX-License-Identifier: MIT
#include "files/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "files/last_lines.h"

namespace pf {

namespace {

constexpr char kEndOfFile = 26;

}  // namespace

// The block is not cleared first: a short file touches only the memory its
// bytes are read into.
LineReader::LineReader(int fd)
    : fd_(fd), block_(std::make_unique_for_overwrite<char[]>(kBlockBytes)) {}

bool LineReader::refill() {
  if (finished_) return false;
  ssize_t n;
  do {
    n = ::read(fd_, block_.get(), kBlockBytes);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw ReadFailure{errno};
  pos_ = 0;
  end_ = static_cast<size_t>(n);
  if (const void* at = std::memchr(block_.get(), kEndOfFile, end_)) {
    end_ = static_cast<size_t>(static_cast<const char*>(at) - block_.get());
    finished_ = true;
  }
  if (n == 0) finished_ = true;
  nextCr_ = find('\r');
  nextLf_ = find('\n');
  return end_ > 0;
}

size_t LineReader::find(char byte) const {
  const void* at = std::memchr(block_.get() + pos_, byte, end_ - pos_);
  return at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - block_.get()) : end_;
}

size_t LineReader::lineEnd() {
  // Each search starts where the last one of its byte ended, so every byte
  // of a block is looked at once for CR and once for LF, however the file
  // ends its lines.
  if (nextCr_ < pos_) nextCr_ = find('\r');
  if (nextLf_ < pos_) nextLf_ = find('\n');
  return std::min(nextCr_, nextLf_);
}

LineReader::Line LineReader::takeLine(size_t maxLen) {
  const char* block = block_.get();
  size_t start = pos_, kept = 0;
  bool spilled = false;
  // What is kept of the line so far, copied out before the next block
  // replaces this one.
  auto spill = [&] {
    if (spilled) return;
    spill_.assign(block + start, kept);
    spilled = true;
  };
  for (;;) {
    if (pos_ == end_) {
      if (finished_) break;
      spill();
      if (!refill()) break;
    }
    const size_t at = lineEnd();
    const size_t n = std::min(at - pos_, maxLen - (spilled ? spill_.size() : kept));
    if (spilled) {
      spill_.append(block + pos_, n);
    } else {
      kept += n;
    }
    if (at == end_) {
      pos_ = end_;
      continue;
    }
    const bool cr = block[at] == '\r';
    pos_ = at + 1;
    if (cr) {
      if (pos_ == end_ && !finished_) spill();
      if (!atEnd() && block[pos_] == '\n') ++pos_;
    }
    break;
  }
  if (spilled) return {spill_, false};
  return {std::string_view(block + start, kept), true};
}

namespace {

// The line ends of a stretch of text, found from its end: a CR, and an LF
// that does not follow a CR (which ends its line with it).
class LineEndsFromTheEnd {
 public:
  LineEndsFromTheEnd(const char* text, size_t from, size_t to)
      : text_(text), from_(from), before_(to), cr_(to), lf_(to) {}

  // The last line end before the one found last; false when there is none.
  bool next(size_t& at) {
    for (;;) {
      // A byte not found stays not found, the stretch only shrinking.
      if (cr_ != kNone && cr_ >= before_) cr_ = findBefore('\r');
      if (lf_ != kNone && lf_ >= before_) lf_ = findBefore('\n');
      const size_t found = cr_ == kNone ? lf_ : lf_ == kNone ? cr_ : std::max(cr_, lf_);
      if (found == kNone) return false;
      before_ = found;
      if (found == lf_ && found > from_ && text_[found - 1] == '\r') continue;  // CR LF
      at = found;
      return true;
    }
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t findBefore(char byte) const {
    const void* at = ::memrchr(text_ + from_, byte, before_ - from_);
    return at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - text_) : kNone;
  }

  const char* text_;
  size_t from_, before_, cr_, lf_;
};

}  // namespace

void LineReader::takeLastLines(LastLines& last) {
  const size_t maxLen = last.maxLen();
  // The line being read: what is kept of it (its first characters, which
  // may lie in earlier blocks), and whether it has any character at all.
  std::string& line = spill_;
  line.clear();
  bool lineBegun = false;
  bool anyLine = false;
  bool afterCr = false;  // the last byte taken was a CR: an LF now is part of its line end
  std::vector<size_t> ends(last.capacity() + 1);
  const char* block = block_.get();
  while (pos_ < end_ || refill()) {
    if (afterCr && block[pos_] == '\n') ++pos_;
    const size_t from = pos_;
    // The line ends of the block, the last ones first: as many as there are
    // lines to keep, and one more for the start of the first of them.
    size_t found = 0;
    LineEndsFromTheEnd search(block, from, end_);
    while (found < ends.size() && search.next(ends[found])) ++found;
    auto startAfter = [&](size_t end) {
      return block[end] == '\r' && end + 1 < end_ && block[end + 1] == '\n' ? end + 2 : end + 1;
    };
    auto keep = [&](size_t start, size_t end) {
      last.keep(std::string_view(block + start, std::min(end - start, maxLen)));
      anyLine = true;
    };
    if (found > 0) {
      // ends[0] is the block's last line end, ends[found - 1] the first one
      // found from the end.
      const size_t first = found - 1;
      if (found < ends.size()) {
        // All of the block's line ends were found: the line being read ends
        // at the first of them.
        line.append(block + from, std::min(ends[first] - from, maxLen - line.size()));
        last.keep(line);
        anyLine = true;
      }
      for (size_t k = first; k > 0; --k) keep(startAfter(ends[k]), ends[k - 1]);
      const size_t start = startAfter(ends[0]);
      line.assign(block + start, std::min(end_ - start, maxLen));
      lineBegun = start < end_;
    } else {
      line.append(block + from, std::min(end_ - from, maxLen - line.size()));
      lineBegun = lineBegun || from < end_;
    }
    afterCr = end_ > from && block[end_ - 1] == '\r';
    pos_ = end_;
  }
  if (lineBegun || !anyLine) last.keep(line);
}

}  // namespace pf
