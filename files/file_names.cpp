// SPDX-License-Identifier: MIT
#include "files/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "files/unique_fd.h"

namespace pf {

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::vector<std::string>> namesIn(int folder) {
  UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
  if (dir == nullptr) return std::nullopt;
  fd.release();  // the listing has it now, and closes it
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A name with more letters than this is not looked for in every letter case
// in a folder that cannot be listed (2^12 lookups at most).
constexpr int kMostLettersProbed = 12;

// The first of the name's letter-case variants, in byte order, that exists
// in the folder, found by looking each up: for a folder that can be
// searched but not listed. Empty when none does.
std::string firstVariantLookedUp(const std::string& folder, const std::string& base) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < base.size(); ++i)
    if (asciiLower(base[i]) >= 'a' && asciiLower(base[i]) <= 'z') letters.push_back(i);
  if (letters.size() > kMostLettersProbed) return {};
  // Upper case sorts before lower case, so counting up with the first
  // letter as the highest bit (0 upper, 1 lower) goes in byte order.
  std::string variant = base;
  for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
    for (size_t k = 0; k < letters.size(); ++k) {
      char lower = asciiLower(base[letters[k]]);
      bool upper = (mask & (1u << (letters.size() - 1 - k))) == 0;
      variant[letters[k]] = upper ? static_cast<char>(lower - 'a' + 'A') : lower;
    }
    if (exists(folder + "/" + variant)) return variant;
  }
  return {};
}

}  // namespace

bool sameLetterCaseAside(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

std::string resolveName(const std::string& name) {
  if (name.empty() || exists(name)) return name;
  std::string folder = folderOf(name);
  std::string base = baseOf(name);
  std::string found;
  UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (auto names = opened.valid() ? namesIn(opened.get()) : std::nullopt) {
    for (const std::string& entry : *names) {
      if (sameLetterCaseAside(entry, base) && (found.empty() || entry < found)) found = entry;
    }
  } else {
    found = firstVariantLookedUp(folder, base);
  }
  if (found.empty()) return name;
  return name.find('/') == std::string::npos ? found : folder + "/" + found;
}

}  // namespace pf
