// SPDX-License-Identifier: MIT
#include "files/play_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "files/file_names.h"

namespace pf {

namespace {

// As many links on a path as the system follows itself.
constexpr int kMaxLinks = 40;

// The start of a copy's temporary name: ".setup-PID-NAME".
constexpr char kTemporaryPrefix[] = ".setup-";

// Null is not absolute, so an unset variable may be passed as null.
bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Uses lstat, so a link counts as existing even when its target does not.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the folder named like name, letter case aside.
bool holds(const std::string& folder, const std::string& name) {
  // resolveName gives the name back unchanged when nothing matches, and the lookup then fails.
  return exists(resolveName(folder + "/" + name));
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw PlayFolderError("cannot " + what + " " + path + ": " + std::strerror(err));
}

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Takes over the descriptor and clears it in other, so only one of the two closes it.
  Fd& operator=(Fd&& other) noexcept {
    reset(other.fd_);
    other.fd_ = -1;
    return *this;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Files and links that the player may rely on: the player's own, or
// root's, who could change anything anyway.
bool trusted(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// A uid without a passwd entry is shown by number, as in "user 1234".
std::string userName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : "user " + std::to_string(uid);
}

[[noreturn]] void refuseForeign(const std::string& folder, const std::string& what,
                                const std::string& path, uid_t owner) {
  throw PlayFolderError("will not play in " + folder + ": " + what + " " + path + " belongs to " +
                        userName(owner) +
                        ", neither to you nor to root; remove it, or set XDG_DATA_HOME to a "
                        "folder of your own");
}

// The names of a path, in order ("a//b/./c" gives a, b, c).
void pushComponents(std::deque<std::string>& into, const std::string& path) {
  // Gathered in order first, then put before what into already holds: a link to "x/y" met with "c"
  // still to walk gives x, y, c. ".." is kept for the walk to handle.
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  into.insert(into.begin(), parts.begin(), parts.end());
}

std::string linkText(int linkFd, const std::string& path, off_t size) {
  // One byte more than the expected length: a result that fills the buffer may have been cut
  // short, so it is refused. A size of 0 falls back to 255.
  std::string to(static_cast<size_t>(size > 0 ? size : 255) + 1, '\0');
  errno = 0;
  // The empty path reads the very link that linkFd has open, not whatever now bears its name.
  ssize_t n = ::readlinkat(linkFd, "", to.data(), to.size());
  if (n <= 0 || static_cast<size_t>(n) == to.size())
    fail("follow the link", path, errno != 0 ? errno : ENAMETOOLONG);
  to.resize(static_cast<size_t>(n));
  return to;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads a whole regular file; false when there is none to read.
bool readAll(const std::string& path, std::string& bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG test then turns away.
  // After a read error bytes may hold part of the file, so it is of use only when the result is
  // true.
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

// The names in the open folder.
std::vector<std::string> entriesOf(int folderFd) {
  std::vector<std::string> names;
  // A second descriptor, because closedir closes the one it was given and folderFd belongs to the
  // caller. The result is empty when the folder cannot be listed.
  int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

// An entry of the open folder named like name, letter case aside.
bool holdsAt(int folderFd, const std::vector<std::string>& entries, const std::string& name) {
  struct stat st;
  // The exact name is looked up directly, which works even when entries is empty because the
  // folder could not be listed.
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  for (const std::string& entry : entries)
    if (::strcasecmp(entry.c_str(), name.c_str()) == 0) return true;
  return false;
}

// ".setup-PID-NAME" for one of the files, by a process that is gone (or by
// this one, whose pid it had before): the remains of a copy that was cut
// off.
bool isLeftover(const std::string& entry, const std::vector<std::string>& files) {
  if (entry.rfind(kTemporaryPrefix, 0) != 0) return false;
  // sizeof counts the closing NUL, hence the -1. For ".setup-812-NAME", digits points at
  // "812-NAME" and end stops at the second "-", so end + 1 is "NAME".
  const char* digits = entry.c_str() + sizeof kTemporaryPrefix - 1;
  char* end = nullptr;
  long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '-' || pid <= 0) return false;
  bool known = false;
  for (const std::string& name : files) known = known || name == end + 1;
  if (!known) return false;
  // Signal 0 sends nothing and only tests the pid. Only ESRCH means the process is gone; EPERM
  // means it runs under another user, and its file stays.
  return pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

std::string tooLargeHint(int err, size_t size) {
  if (err != EFBIG) return "";
  return " (ulimit -f is below its " + std::to_string(size) + " bytes)";
}

// Writes the copy under a temporary name and renames it into place without
// replacing anything: the file appears only when whole, and a file another
// program put there meanwhile stays.
void copyIn(int folderFd, const std::string& bytes, const std::string& folder,
            const std::string& name) {
  std::string target = folder + "/" + name;
  std::string temp = kTemporaryPrefix + std::to_string(::getpid()) + "-" + name;
  ::unlinkat(folderFd, temp.c_str(), 0);  // left by a run that died with this pid
  // O_EXCL and O_NOFOLLOW make sure the bytes go into a file created here, not into one already
  // there or through a link.
  int fd =
      ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) fail("write", folder + "/" + temp, errno);
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // Kept before close can overwrite errno.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    // EEXIST counts as success: another program has put the file there, and that one is kept.
    bool placed =
        ::renameat2(folderFd, temp.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0 ||
        errno == EEXIST;
    // Where the file system cannot rename without replacing, a link does
    // the same.
    if (!placed && errno == EINVAL)
      placed = ::linkat(folderFd, temp.c_str(), folderFd, name.c_str(), 0) == 0 || errno == EEXIST;
    // errno is taken before the unlinkat below, which runs on every path. After a rename that call
    // finds nothing to remove; after a link it drops the extra name.
    if (!placed) {
      ok = false;
      err = errno;
    }
  }
  ::unlinkat(folderFd, temp.c_str(), 0);
  if (!ok)
    throw PlayFolderError("cannot write " + target + ": " + std::strerror(err) +
                          tooLargeHint(err, bytes.size()));
}

}  // namespace

OpenFolder::~OpenFolder() {
  // An OpenFolder that was moved from holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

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
  // "." is used as it is; the flag tells the caller that this is not the player's folder, which
  // would need setting up.
  if (holdsAnyOf(".", ownFiles)) return {".", true};
  return {playerFolder(xdgDataHome, home), false};
}

// Walks with rest as the names still to visit and dir as the folder reached so far. Each turn
// opens one name inside dir, then steps into a folder or replaces a link by the names of its
// target.
OpenFolder openPlayerFolder(const std::string& folder) {
  if (!isAbsolute(folder.c_str())) fail("use", folder, EINVAL);
  std::deque<std::string> rest;
  pushComponents(rest, folder);
  Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) fail("use", "/", errno);
  std::string walked;  // where dir is, for messages
  int links = 0;
  while (!rest.empty()) {
    std::string name = rest.front();
    rest.pop_front();
    std::string here = walked + "/" + name;
    // O_PATH with O_NOFOLLOW opens a link itself, so the type and owner checked below are those of
    // the entry actually used.
    Fd entry(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0 && errno == ENOENT) {
      // EEXIST is accepted because another process may have made the folder in between; what is
      // there is then opened and checked like any other entry.
      if (::mkdirat(dir.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        fail("make the folder", here, errno);
      entry.reset(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat st;
    if (entry.get() < 0 || ::fstat(entry.get(), &st) != 0) fail("use", here, errno);
    if (S_ISLNK(st.st_mode)) {
      if (!trusted(st.st_uid)) refuseForeign(folder, "the link", here, st.st_uid);
      // Link 40 is still followed and link 41 is refused, which ends a loop of links.
      if (++links > kMaxLinks) fail("use", folder, ELOOP);
      std::string to = linkText(entry.get(), here, st.st_size);
      pushComponents(rest, to);
      // linkText never returns an empty string, so to[0] exists. An absolute target starts again
      // from the root; a relative one goes on from dir, still the folder that holds the link.
      if (to[0] == '/') {
        dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        walked.clear();
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) fail("use", here, ENOTDIR);
    dir = std::move(entry);
    if (name == "..") {
      // Drops the last name: "/a/b" becomes "/a". At the root walked is empty and stays so.
      walked = walked.substr(0, walked.rfind('/'));
    } else {
      walked = here;
    }
  }
  struct stat st;
  if (::fstat(dir.get(), &st) != 0) fail("use", folder, errno);
  if (!trusted(st.st_uid))
    refuseForeign(folder, "the folder", walked.empty() ? "/" : walked, st.st_uid);
  // An O_PATH descriptor cannot be listed, so the same folder is opened again for reading through
  // ".".
  int fd = ::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("use", folder, errno);
  return OpenFolder(fd);
}

bool sameFolder(int folderFd, const std::string& path) {
  struct stat a, b;
  return ::fstat(folderFd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void setUpPlayerFolder(const OpenFolder& opened, const std::string& folder,
                       const std::string& source, const std::vector<std::string>& files) {
  // Listed once, before the leftovers go; holdsAt uses this list to match names in another letter
  // case.
  std::vector<std::string> entries = entriesOf(opened.fd());
  for (const std::string& entry : entries)
    if (isLeftover(entry, files)) ::unlinkat(opened.fd(), entry.c_str(), 0);
  for (const std::string& name : files) {
    if (holdsAt(opened.fd(), entries, name)) continue;
    std::string bytes;
    if (!readAll(source + "/" + name, bytes)) continue;
    copyIn(opened.fd(), bytes, folder, name);
  }
}

void setUpPlayerFolder(const std::string& folder, const std::string& source,
                       const std::vector<std::string>& files) {
  // The temporary OpenFolder lives until the call returns, then closes the folder, also when the
  // call throws.
  setUpPlayerFolder(openPlayerFolder(folder), folder, source, files);
}

}  // namespace pf
