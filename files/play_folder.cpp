#include "files/play_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_names.h"

namespace pf {

namespace {

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the folder named like name, letter case aside.
bool holds(const std::string& folder, const std::string& name) {
  return exists(resolveName(folder + "/" + name));
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw PlayFolderError("cannot " + what + " " + path + ": " + std::strerror(err));
}

// mkdir -p, each new folder private to the player.
void makeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) fail("use", folder, ENOTDIR);
    return;
  }
  std::string parent = folderOf(folder);
  if (parent != folder && parent != "." && parent != "/") makeFolders(parent);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail("make the folder", folder, errno);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads a whole regular file; false when there is none to read.
bool readAll(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

// Writes the copy under a temporary name and links it into place: link
// never replaces an existing file, and the file appears only when whole.
void copyIn(const std::string& bytes, const std::string& folder, const std::string& name) {
  std::string target = folder + "/" + name;
  std::string temp = folder + "/.setup-" + std::to_string(::getpid()) + "-" + name;
  ::unlink(temp.c_str());  // left by a run that died with this pid
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail("write", temp, errno);
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::link(temp.c_str(), target.c_str()) != 0 && errno != EEXIST) {
    ok = false;
    err = errno;
  }
  ::unlink(temp.c_str());
  if (!ok) fail("write", target, err);
}

}  // namespace

std::string playerFolder(const char* xdgDataHome, const char* home) {
  if (isAbsolute(xdgDataHome)) return std::string(xdgDataHome) + "/pentaflash";
  if (isAbsolute(home)) return std::string(home) + "/.local/share/pentaflash";
  return "";
}

bool holdsAnyOf(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (holds(folder, name)) return true;
  }
  return false;
}

PlayFolderChoice choosePlayFolder(const std::vector<std::string>& ownFiles, const char* xdgDataHome,
                                  const char* home) {
  if (holdsAnyOf(".", ownFiles)) return {".", true};
  return {playerFolder(xdgDataHome, home), false};
}

void setUpPlayerFolder(const std::string& folder, const std::string& source,
                       const std::vector<std::string>& files) {
  makeFolders(folder);
  for (const std::string& name : files) {
    if (holds(folder, name)) continue;
    std::string bytes;
    if (!readAll(source + "/" + name, bytes)) continue;
    copyIn(bytes, folder, name);
  }
}

}  // namespace pf
