// SPDX-License-Identifier: MIT
#include "terminal/terminfo_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <span>

namespace pf::terminfo {

namespace {

// The system's folders, as Debian's curses is built with; the first is
// the one an empty entry of TERMINFO_DIRS stands for.
constexpr const char* kSystemFolders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
// curses reads no more of a description's file than this, and takes no
// longer type.
constexpr size_t kMaxFileSize = 32768;
constexpr size_t kMaxTypeLength = 512;

// Reads the file's first bytes, up to the buffer's size, into it: how many,
// or nothing where it cannot be read (or is empty).
std::optional<size_t> readFile(const std::string& path, std::span<char> buffer) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  size_t have = 0;
  while (have < buffer.size()) {
    ssize_t got = ::read(fd, buffer.data() + have, buffer.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) have = 0;
      break;
    }
    have += static_cast<size_t>(got);
  }
  ::close(fd);
  if (have == 0) return std::nullopt;
  return have;
}

}  // namespace

SearchEnvironment currentEnvironment() {
  SearchEnvironment e;
  e.terminfo = std::getenv("TERMINFO");
  e.home = std::getenv("HOME");
  e.terminfoDirs = std::getenv("TERMINFO_DIRS");
  e.trusted = ::getuid() == ::geteuid() && ::getgid() == ::getegid();
  return e;
}

std::vector<std::string> searchFolders(const SearchEnvironment& environment) {
  std::vector<std::string> folders;
  if (environment.trusted) {
    if (environment.terminfo != nullptr && *environment.terminfo != '\0')
      folders.emplace_back(environment.terminfo);
    if (environment.home != nullptr && *environment.home != '\0')
      folders.push_back(std::string(environment.home) + "/.terminfo");
    if (environment.terminfoDirs != nullptr && *environment.terminfoDirs != '\0') {
      std::string_view list = environment.terminfoDirs;
      while (true) {
        size_t colon = list.find(':');
        std::string_view entry = list.substr(0, colon);
        folders.emplace_back(entry.empty() ? std::string_view(kSystemFolders[0]) : entry);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
      }
    }
  }
  for (const char* folder : kSystemFolders) folders.emplace_back(folder);
  return folders;
}

bool nameable(std::string_view type) {
  return !type.empty() && type != "." && type != ".." && type.size() <= kMaxTypeLength &&
         type.find_first_of("/:") == std::string_view::npos;
}

std::optional<CompiledDescription> findDescription(std::string_view type,
                                                   const SearchEnvironment& environment) {
  if (!nameable(type)) return std::nullopt;
  std::string leaf = std::string(1, type[0]) + "/" + std::string(type);
  // On the stack, and not filled first: only the pages read are touched.
  std::array<char, kMaxFileSize> buffer;
  for (const std::string& folder : searchFolders(environment)) {
    std::optional<size_t> size = readFile(folder + "/" + leaf, buffer);
    if (!size) continue;
    if (auto d = CompiledDescription::parse(std::string_view(buffer.data(), *size))) return d;
  }
  return std::nullopt;
}

}  // namespace pf::terminfo
