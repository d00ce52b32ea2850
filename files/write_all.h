// SPDX-License-Identifier: MIT
// Writing bytes to a descriptor until all of them are written.
#pragma once

#include <string_view>

namespace pf {

// Writes all of bytes at the descriptor's offset, going on after a write
// that was cut short or interrupted by a signal. Returns 0, or the errno of
// the write that failed (EIO for one that wrote nothing).
int writeAll(int fd, std::string_view bytes);

}  // namespace pf
