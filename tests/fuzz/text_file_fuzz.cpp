// SPDX-License-Identifier: MIT
// Fuzz target: the text-file reader. The first byte of the input chooses how
// the rest, written to a file, is read: line by line with one text capacity
// (checked against the plain reading of the conventions) and then for its
// last lines alone, or as a mix of line, number and end-of-file reads
// (checked for what each may give).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/last_lines.h"
#include "files/runtime_error.h"
#include "files/text_file.h"
#include "fuzz/fuzz_file.h"
#include "fuzz/text_reference.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void readAsLines(const std::string& path, const std::string& bytes, size_t maxLen) {
  pf::TextFile f;
  f.assign(path);
  f.openRead();
  std::vector<std::string> lines;
  while (!f.eof()) lines.push_back(f.readLine(maxLen));
  f.close();
  check(lines == pf::test::expectedLines(bytes, maxLen));
}

// The last `count` lines, read in one go: the last of the lines that reading
// line by line gives (one empty line for an empty text).
void readLastLines(const std::string& path, const std::string& bytes, size_t maxLen, size_t count) {
  pf::TextFile f;
  f.assign(path);
  f.openRead();
  pf::LastLines last(count, maxLen);
  f.readLastLines(last);
  check(f.eof());
  f.close();
  std::vector<std::string> all = pf::test::expectedLines(bytes, maxLen);
  if (all.empty()) all.push_back("");
  check(last.size() == std::min(all.size(), count));
  for (size_t i = 0; i < last.size(); ++i) check(last[i] == all[all.size() - last.size() + i]);
}

void readMixed(const std::string& path, size_t size, uint8_t choice) {
  pf::TextFile f;
  f.assign(path);
  f.openRead();
  uint32_t state = choice;
  try {
    for (size_t step = 0; step <= size + 2; ++step) {
      state = state * 1103515245u + 12345u;
      bool atEnd = f.eof();
      if ((state >> 16) % 2 == 0) {
        size_t maxLen = (state >> 8) % 260;
        std::string line = f.readLine(maxLen);
        check(line.size() <= maxLen);
        check(line.find_first_of("\r\n\x1a") == std::string::npos);
        if (atEnd) check(line.empty());
      } else {
        int number = f.readNumber();
        check(number >= -32768 && number <= 32767);
        if (atEnd) check(number == 0);
      }
      if (atEnd) return;
    }
    check(false);  // every read before the end takes at least one byte
  } catch (const pf::RuntimeError& error) {
    check(error.code == pf::ioerror::kInvalidNumber);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t choice = data[0];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string path =
      pf::test::writeFuzzFile("f", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) +
      "/f";
  if (choice < 128) {
    readAsLines(path, bytes, choice % 2 ? 255 : choice % 16);
    readLastLines(path, bytes, choice % 2 ? 255 : choice % 16, 1 + choice % 30);
  } else
    readMixed(path, bytes.size(), choice);
  return 0;
}
