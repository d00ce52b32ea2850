#include "files/file_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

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

std::string resolveName(const std::string& name) {
  struct stat st;
  if (name.empty() || ::lstat(name.c_str(), &st) == 0) return name;
  std::string folder = folderOf(name);
  std::string base = baseOf(name);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return name;
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, base.c_str()) == 0 &&
        (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0)) {
      found = entry->d_name;
    }
  }
  ::closedir(dir);
  if (found.empty()) return name;
  return name.find('/') == std::string::npos ? found : folder + "/" + found;
}

namespace {

// As many links in a chain as the system follows itself.
constexpr int kMaxLinks = 40;

// Where the link at path leads, as a path from the current folder.
std::optional<std::string> linkDestination(const std::string& path, off_t size) {
  std::string to(static_cast<size_t>(size > 0 ? size : 255) + 1, '\0');
  ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
  if (n < 0 || static_cast<size_t>(n) == to.size()) return std::nullopt;
  to.resize(static_cast<size_t>(n));
  if (to.empty()) return std::nullopt;
  if (to[0] == '/' || path.find('/') == std::string::npos) return to;
  std::string folder = folderOf(path);
  return folder == "/" ? "/" + to : folder + "/" + to;
}

}  // namespace

std::optional<std::string> replacementTarget(const std::string& path) {
  std::string current = path;
  std::vector<uid_t> linkOwners;
  struct stat st;
  bool exists;
  while ((exists = ::lstat(current.c_str(), &st) == 0) && S_ISLNK(st.st_mode)) {
    if (linkOwners.size() == kMaxLinks) return std::nullopt;
    linkOwners.push_back(st.st_uid);
    std::optional<std::string> next = linkDestination(current, st.st_size);
    if (!next) return std::nullopt;
    current = *next;
  }
  if (linkOwners.empty()) return path;
  // current is the file the chain ends at, or nothing yet (a rewrite would
  // create it): then only the player's own links lead there.
  for (uid_t owner : linkOwners)
    if (owner != ::geteuid() && !(exists && owner == st.st_uid)) return std::nullopt;
  return current;
}

}  // namespace pf
