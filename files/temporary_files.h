// SPDX-License-Identifier: MIT
// The temporary files that a new content is written to beside the file it
// becomes, before a rename puts it in place: one naming scheme,
// ".<name>.new.<pid>", for every writer of the files layer, and one sweep
// of the temporaries that writers which were cut off left behind.
#pragma once

#include <string>
#include <vector>

#include "files/unique_fd.h"

namespace pf {

// Makes this process's temporary file for `name` in the open folder, new
// (O_EXCL, never through a link) and open for writing; one of the same name
// left by an earlier process that had this process's id goes first. Invalid
// with errno set when it cannot be made.
UniqueFd makeTemporaryFile(int folder, const std::string& name);
// Its name in the folder.
std::string temporaryName(const std::string& name);

// Removes from the open folder the temporary files of any of `names` (their
// letter case aside) whose process no longer runs, or that this process's id
// made before it was this process's: ".<name>.new.<pid>", and the
// ".setup-<pid>-<name>" of the first runs of older versions. A folder that
// cannot be listed keeps them.
void removeLeftoverTemporaries(int folder, const std::vector<std::string>& names);

}  // namespace pf
