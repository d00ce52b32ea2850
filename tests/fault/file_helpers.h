// SPDX-License-Identifier: MIT
// Small helpers for tests that look at files through the program's own
// text-file code and at what a folder holds.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/text_file.h"

namespace pf::test {

// Every line of the file, read with the given text capacity until eof().
inline std::vector<std::string> readAllLines(const std::string& name, size_t maxLen = 255) {
  TextFile f;
  f.assign(name);
  f.openRead();
  std::vector<std::string> lines;
  while (!f.eof()) lines.push_back(f.readLine(maxLen));
  f.close();
  return lines;
}

// Rewrites the file with these lines.
inline void rewriteLines(const std::string& name, const std::vector<std::string>& lines) {
  TextFile f;
  f.assign(name);
  f.openWrite();
  for (const auto& line : lines) f.writeLine(line);
  f.close();
}

// The bytes of a file of these lines, each with CR LF after it.
inline std::string asCrLfFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The names in the current folder, sorted.
inline std::vector<std::string> folderEntries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A process id that no process can have: one past the largest the kernel
// hands out. A process that ended and was reaped would do only until the
// ids wrap round, which on a busy machine (many tests at once, pid_max
// 32768) can happen within the test and give its id to another process.
inline pid_t goneProcess() {
  long pidMax = 4194304;
  if (FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
    if (std::fscanf(f, "%ld", &pidMax) != 1) pidMax = 4194304;
    std::fclose(f);
  }
  return static_cast<pid_t>(pidMax + 1);
}

// True when someone else holds the lock of the file at path.
inline bool lockedByOthers(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

// A short description of a file's bytes for a failure message: whole files
// are too long to print.
inline std::string describeBytes(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes starting \"" + bytes.substr(0, 40) + "\"";
}

}  // namespace pf::test
