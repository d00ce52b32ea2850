// SPDX-License-Identifier: MIT
// Fuzz target: the top-ten reader. The input is the "TP" file, except its
// first two bytes, which give the winning score; see top_ten_check.h for
// what must hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_file.h"
#include "fuzz/top_ten_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool inScratchFolder = [] {
    return ::chdir(pf::test::writeFuzzFile("TP", nullptr, 0).c_str()) == 0;
  }();
  if (!inScratchFolder) std::abort();
  int16_t score = static_cast<int16_t>(data[0] | data[1] << 8);
  std::string problem = pf::test::topTenProblem(
      std::string(reinterpret_cast<const char*>(data + 2), size - 2), score);
  if (!problem.empty()) {
    std::fprintf(stderr, "top ten: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
