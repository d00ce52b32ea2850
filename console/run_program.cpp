#include "console/run_program.h"

#include <cstdio>

namespace pf {

// PLACEHOLDER until the terminal platform is built.
int runProgram(const std::function<void(Console&)>&) {
  std::fputs("the terminal platform is not built yet\n", stderr);
  return 1;
}

}  // namespace pf
