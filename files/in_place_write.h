// SPDX-License-Identifier: MIT
// Writing a file's new content over its old one, for a file that cannot be
// replaced by a new file: one with several hard links (a new file would
// take only one of its names), or one in a folder where no file can be made.
#pragma once

#include <string_view>

namespace pf {

// Writes content over the file open as fd from its start, cuts the file to
// the content's length and flushes it to disk, as careful editors do. The
// whole content is at hand before the first byte is written; the space the
// file grows by is reserved first and a length beyond the file-size limit
// is refused then, so that a full disk or the limit leave the old content
// as it was. A failure after that (an I/O error), a kill or a crash during
// the write can leave a mix of the old and the new content. Returns 0, or
// the errno of what failed.
int writeInPlace(int fd, std::string_view content);

}  // namespace pf
