// SPDX-License-Identifier: MIT
// Paths of the game's files: their folder and name, and the name a file is
// really opened by.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// The folder of a path ("." for a plain name) and its last component.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

// The names in the open folder ("." and ".." aside); none when it cannot be
// listed.
std::optional<std::vector<std::string>> namesIn(int folder);

// True when the two names are equal with letter case aside (ASCII letters).
bool sameLetterCaseAside(std::string_view a, std::string_view b);

// The name to open, the one rule by which every read, rewrite and lock of
// a name picks its file: the name itself when its folder has an entry of
// exactly that name; otherwise, of the entries whose names equal it with
// letter case aside (ASCII letters), the first in byte order ("TP" before
// "Tp" before "tP" before "tp"), whichever case the name is asked in: names
// are matched without regard to case, as on the platform the game was
// written for. The name as given when there is none. A folder that cannot be listed is searched for
// each variant in turn, in the same order, for names of up to 12 letters (a longer one only as
// given).
std::string resolveName(const std::string& name);

}  // namespace pf
