// SPDX-License-Identifier: MIT
// Where a terminal type's compiled description is found, in the folders
// curses searches and in its order, and the reading of its file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminfo_file.h"

namespace pf::terminfo {

// What the search depends on: the variables TERMINFO, HOME and
// TERMINFO_DIRS (null where unset), and whether they may be used at all
// (not where the program runs with another user's or group's rights).
struct SearchEnvironment {
  const char* terminfo = nullptr;
  const char* home = nullptr;
  const char* terminfoDirs = nullptr;
  bool trusted = true;
};

// The process's own.
SearchEnvironment currentEnvironment();

// The folders searched, first to last: TERMINFO, ~/.terminfo, each of
// TERMINFO_DIRS (an empty entry standing for the system's own folder,
// /etc/terminfo), then the system's list (/etc/terminfo, /lib/terminfo,
// /usr/share/terminfo).
std::vector<std::string> searchFolders(const SearchEnvironment& environment);

// Whether the type may name a file: not empty, not "." or "..", with no
// '/' nor ':' (the outside input never picks a path), and no longer than
// curses takes.
bool nameable(std::string_view type);

// The description of the type from the first folder that holds a readable
// one (in its folder named by the type's first character), or nothing.
std::optional<CompiledDescription> findDescription(std::string_view type,
                                                   const SearchEnvironment& environment);

}  // namespace pf::terminfo
