#include "files/file_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

}  // namespace pf
