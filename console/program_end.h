// SPDX-License-Identifier: MIT
// endProgram(code) unwinds to main as a ProgramEnd, so that main restores
// the terminal on every way out. A failed file operation unwinds the same
// way as a RuntimeError (files/runtime_error.h).
#pragma once

namespace pf {

struct ProgramEnd {
  int code = 0;
};

}  // namespace pf
