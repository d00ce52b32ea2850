// SPDX-License-Identifier: MIT
// The reading side of a text file by the game's conventions, the one place
// they are carried out: a line ends at CR (a following LF is skipped), at a
// lone LF, at byte 26 or at the physical end; byte 26 ends the file. The
// file is read in large blocks, each looked through once for byte 26, and
// line ends are found with memchr (and, for the last lines alone, with
// memrchr from a block's end), so a long file costs about what reading it
// does.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pf {

class LastLines;

// A read that failed, with its errno.
struct ReadFailure {
  int err;
};

class LineReader {
 public:
  // Bytes read at a time: as much as the processor's nearer caches hold, so
  // that a block is still in them while its line ends are looked for.
  static constexpr size_t kBlockBytes = 256 * 1024;

  // Reads the open file fd (which stays the caller's) from where it is.
  explicit LineReader(int fd);

  // True when no more text is left: at the physical end or at byte 26. May
  // read the next block. Throws ReadFailure.
  bool atEnd() { return pos_ == end_ && !refill(); }
  // The next byte without taking it; -1 at the end.
  int peek() { return atEnd() ? -1 : static_cast<unsigned char>(block_[pos_]); }
  // Takes the byte that peek() gave.
  void skip() { ++pos_; }

  // A line taken: its first characters, up to the number asked for. They
  // lie in the block (inBlock), valid until the next block is read, or
  // else, for a line that a block's end cut, in a copy of the reader's,
  // valid until the next line is taken.
  struct Line {
    std::string_view text;
    bool inBlock;
  };
  // Takes the next line, keeping its first maxLen characters and skipping
  // the rest; at the end, an empty line.
  Line takeLine(size_t maxLen);

  // Takes every line left, as takeLine(last.maxLen()) would one after
  // another until atEnd() (at least one, so at the end an empty line), and
  // keeps the last of them in `last`. A block is looked at from its end, for
  // as many line ends as `last` can hold lines, so the lines passed over
  // cost nothing but the one look for byte 26. The lines taken before a
  // read that fails are kept.
  void takeLastLines(LastLines& last);

 private:
  // Reads the next block; false at the end of the file.
  bool refill();
  // The first CR or LF from pos_ on in the block; end_ when there is none.
  size_t lineEnd();
  size_t find(char byte) const;

  int fd_;
  std::unique_ptr<char[]> block_;
  size_t pos_ = 0;         // the next byte to take
  size_t end_ = 0;         // the end of the text in the block: its size, or where byte 26 is
  bool finished_ = false;  // the physical end or byte 26 was met: nothing more is read
  size_t nextCr_ = 0, nextLf_ = 0;  // found from the block's start or a later pos_
  std::string spill_;               // the kept part of a line that a block's end cut
};

}  // namespace pf
