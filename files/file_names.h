// Paths of the game's files: their folder and name, the name a file is
// really opened by, and the file a rewrite really replaces.
#pragma once

#include <optional>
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

// The file a rewrite of path replaces: path itself, or where its symbolic
// link leads (through a chain of links, to its last). A link is followed
// only when it belongs to the user running the program or to the owner of
// the file it leads to, as Linux follows links in shared folders: a link
// that someone else planted cannot turn a rewrite onto a file of the
// player's own, or onto any file when the player is root. Nothing when a
// link may not be followed (or the chain does not end).
std::optional<std::string> replacementTarget(const std::string& path);

}  // namespace pf
