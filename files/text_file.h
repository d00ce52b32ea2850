// SPDX-License-Identifier: MIT
// Text files by the game's conventions. Lines are written with CR LF; when
// read, a line ends at CR (a following LF is skipped), at a lone LF, at
// byte 26 or at the physical end. Reading past the end gives an empty text
// or 0. Every failed operation ends the program with a RuntimeError naming
// the operation and the file. Only regular files are read, as a stream, so a
// file of any size is read in constant memory.
//
// A file opened for writing is written to a temporary file beside it
// (".<name>.new.<pid>"), flushed to disk and renamed over the old one on
// close, keeping the old file's permission bits (and its owner where the
// system allows); the folder is flushed after the rename. The old file
// stays whole until the new one is: a rewrite that fails, or that is
// abandoned (the handle destroyed or opened again before close), removes
// its temporary file, and the temporary files of writers that were killed
// are removed by the next rewrite of the same file. A file without write
// permission is not replaced (error 5). A file with more than one hard
// link, and one in a folder where the user can make no file, is written
// over in place instead (writeInPlace), all of its new content at once on
// close, when it belongs to the owner of its folder; that write keeps its
// links, owner and permissions, but a kill or a crash during it can leave a
// mix of the old and the new content. Through symbolic links, a rewrite
// replaces the file they lead to, following only links that belong to the
// user running the program, to root or to the owner of what they lead to
// (findReplacementTarget); through any other link it is error 5 and
// nothing is written. The way to the file is checked once and the rewrite
// then works in the folder it found, so swapping a folder or a link on the
// way meanwhile cannot move it. Reading follows any link. A write beyond
// the file-size limit is a write error (101) in a program that ignores
// SIGXFSZ, as the programs do from their start; the signal is left as the
// program set it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/runtime_error.h"

namespace pf {

class LastLines;
class RewriteLock;

class TextFile {
 public:
  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&&) noexcept;
  TextFile& operator=(TextFile&&) noexcept;

  // Binds the handle to a file name (in the current folder). When no file
  // has exactly that name, a file whose name differs only in letter case is
  // used.
  void assign(std::string_view name);
  // The same for a file the program asks for under two names: the handle
  // is known as `name`, as its errors say, and opens the file that a request
  // for `lookedUp` picks.
  void assign(std::string_view name, std::string_view lookedUp);
  const std::string& name() const { return name_; }

  // Opens for reading; a missing file is error 2.
  void openRead();
  // Opens for reading the file that lock holds, through the lock's own
  // descriptor: what is read is the file that was locked, whatever has been
  // put in its name's place since.
  void openRead(const RewriteLock& lock);
  // Opens for writing a new content that replaces the file on close(); a
  // file that does not exist yet is created then.
  void openWrite();
  // The same for the file that lock holds: when the file a rewrite of the
  // name would replace is no longer that one, error 5 at open and nothing
  // is written.
  void openWrite(const RewriteLock& lock);
  void close();
  bool isOpen() const;

  // True when no more text is left: at the physical end or at byte 26.
  bool eof();
  // Reads one line; keeps its first maxLen characters and skips the rest of
  // the line. At the end of the file: an empty text.
  std::string readLine(size_t maxLen = 255);
  // Reads a signed 16-bit decimal number after skipping blanks, control
  // characters and line ends. At the end of the file: 0. Text that is not a
  // number is error 106: a sign alone, a digit followed by anything but a
  // blank, control character or line end, and a value outside
  // -32768..32767. The rest of the line stays to be read.
  int16_t readNumber();
  // Reads every line left, as readLine(last.maxLen()) would one after
  // another until eof() (at least one line, so an empty file gives one
  // empty line), and keeps the last of them in `last`: for a reader that
  // needs only the end of a text, at about the cost of reading the file.
  // A failed read ends the program as any read does, with `last` holding
  // the lines read before it.
  void readLastLines(LastLines& last);

  void write(std::string_view text);
  void writeNumber(long value);
  void writeLine(std::string_view text = {});

 private:
  struct Impl;
  void checkReading() const;
  // openWrite; locked: the file the rewrite must replace, when under a lock.
  void openWriteOf(const struct stat* locked);
  std::string name_;
  std::string lookedUp_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
