#include "files/runtime_error.h"

#include <cstdio>

namespace pf {

std::string RuntimeError::report() const {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code % 1000);
  return std::string("Runtime error ") + number + " at " + location + ".";
}

}  // namespace pf
