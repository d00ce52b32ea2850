// SPDX-License-Identifier: MIT
// The names a folder holds, for tests that check what a program left there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pf::test {

// The names in the folder, in byte order ("." and ".." aside).
inline std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pf::test
