// SPDX-License-Identifier: MIT
// The file a rewrite replaces: found once, through the links of its name,
// and from then on reached only through the folder that was opened on the
// way, so that nobody can turn the rewrite elsewhere by swapping a folder or
// a link once the way has been checked.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "files/unique_fd.h"

namespace pf {

struct ReplacementTarget {
  UniqueFd folder;                  // the folder that holds the file (a path descriptor)
  std::string name;                 // the file's name in that folder: no link
  std::optional<struct stat> file;  // the file found there; none when there is none yet
};

// Finds what a rewrite of `name` replaces: the name itself (its letter case
// matched as resolveName does), or where its symbolic links lead, by
// walkToFile under LinkTrust::ownersToo. Every link on the way, of the name
// or of a folder in a link's destination, is followed only when it belongs
// to the user running the program, to root, or to the owner of what it
// leads to: a link that someone else planted cannot turn a rewrite onto a
// file of the player's own, nor onto any file when the player is root. A
// link that may not be followed, or a chain of more than 40, is error 5; a
// missing folder on the way is error 3; each is reported at "open" of the
// file known as `name`.
ReplacementTarget findReplacementTarget(const std::string& name);
// The same, reported at "open" of the file known as `shown`.
ReplacementTarget findReplacementTarget(const std::string& name, const std::string& shown);

// True when the two describe the same file.
inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace pf
