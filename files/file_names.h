// Paths of the game's files: their folder and name, and the name a file is
// really opened by.
#pragma once

#include <string>

namespace pf {

// The folder of a path ("." for a plain name) and its last component.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

// The name to open: the exact name when it exists, else the entry of its
// folder whose name differs from it only in letter case (the first in
// byte order when there are several, so the choice does not depend on the
// order the folder happens to list them in).
std::string resolveName(const std::string& name);

}  // namespace pf
