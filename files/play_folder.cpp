// SPDX-License-Identifier: MIT
#include "files/play_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_names.h"
#include "files/path_walk.h"
#include "files/temporary_files.h"
#include "files/write_all.h"

namespace pf {

namespace {

// A null pointer counts as not absolute, so an unset variable can be passed straight in.
bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool exists(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a link whose destination is missing still counts as
  // existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the folder named like name, letter case aside.
bool holds(const std::string& folder, const std::string& name) {
  return exists(resolveName(folder + "/" + name));
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw PlayFolderError("cannot " + what + " " + path + ": " + std::strerror(err));
}

std::string userName(uid_t uid) {
  // getpwuid returns storage that a later call may overwrite, so the name is copied at once. An
  // owner with no account entry is shown by number, as "user 1234".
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

// The walk to the folder that stopped, said in the player's words.
[[noreturn]] void refuseWalk(const std::string& folder, const PathWalkFault& fault) {
  using Kind = PathWalkFault::Kind;
  // The helpers called here never return, which is why these cases need no break.
  switch (fault.kind) {
    case Kind::untrustedLink:
      refuseForeign(folder, "the link", fault.at, fault.owner);
    case Kind::cannotMake:
      fail("make the folder", fault.at, fault.err);
    case Kind::unreadableLink:
      fail("follow the link", fault.at, fault.err);
    case Kind::tooManyLinks:
      // Names the whole folder asked for, since a chain of links that is too long is no fault of
      // the one link where the count ran out.
      fail("use", folder, fault.err);
    case Kind::cannotStart:
    case Kind::cannotOpen:
    case Kind::notAFolder:
    case Kind::isAFolder:
      break;
  }
  // Names the place where the walk stopped: if /data/x is a plain file, asking for /data/x/y gives
  // "cannot use /data/x" with the text of ENOTDIR.
  fail("use", fault.at, fault.err);
}

// Reads a whole regular file; false when there is none to read.
bool readAll(const std::string& path, std::string& bytes) {
  // O_NONBLOCK keeps a FIFO of this name from hanging the open; the S_ISREG test then turns it
  // away.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  bool ok = fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A failure partway returns false with part of the file already in bytes, so the caller must
    // drop them.
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return ok;
}

// An entry of the open folder named like name, letter case aside.
bool holdsAt(int folderFd, const std::vector<std::string>& entries, const std::string& name) {
  struct stat st;
  // The exact name is asked for first, which works even when the folder could not be listed and
  // entries is empty. A link counts as held whether or not it leads anywhere.
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  for (const std::string& entry : entries)
    if (::strcasecmp(entry.c_str(), name.c_str()) == 0) return true;
  return false;
}

std::string tooLargeHint(int err, size_t size) {
  // EFBIG means that the write passed the limit on file size, so the hint gives the size that the
  // limit must allow.
  if (err != EFBIG) return "";
  return " (ulimit -f is below its " + std::to_string(size) + " bytes)";
}

// Writes the copy under a temporary name and renames it into place without
// replacing anything: the file appears only when whole, and a file another
// program put there meanwhile stays.
void copyIn(int folderFd, const std::string& bytes, const std::string& folder,
            const std::string& name) {
  std::string target = folder + "/" + name;
  const std::string temp = temporaryName(name);
  UniqueFd fd = makeTemporaryFile(folderFd, name);
  if (!fd.valid()) fail("write", folder + "/" + temp, errno);
  int err = writeAll(fd.get(), bytes);
  // The data is flushed before the rename, so that a crash cannot leave the final name on a file
  // whose content never reached the disk. The first error is the one kept; the close happens in
  // any case.
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (int closed = fd.close(); err == 0) err = closed;
  if (err == 0) {
    // EEXIST counts as success: another program's file has the name and stays, and the temporary
    // copy is dropped below. After linkat the copy has two names, and the same unlink removes the
    // temporary one.
    bool placed =
        ::renameat2(folderFd, temp.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0 ||
        errno == EEXIST;
    // Where the file system cannot rename without replacing, a link does
    // the same.
    if (!placed && errno == EINVAL)
      placed = ::linkat(folderFd, temp.c_str(), folderFd, name.c_str(), 0) == 0 || errno == EEXIST;
    // Saved now because the unlink that follows may change errno.
    if (!placed) err = errno;
  }
  ::unlinkat(folderFd, temp.c_str(), 0);
  if (err != 0)
    throw PlayFolderError("cannot write " + target + ": " + std::strerror(err) +
                          tooLargeHint(err, bytes.size()));
}

}  // namespace

std::string playerFolder(const char* xdgDataHome, const char* home) {
  // For example, "data" and "/home/me" give /home/me/.local/share/pentaflash, since the first is
  // relative.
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
  // One matching file is enough; the others may be missing from the current folder.
  if (holdsAnyOf(".", ownFiles)) return {".", true};
  return {playerFolder(xdgDataHome, home), false};
}

UniqueFd openPlayerFolder(const std::string& folder) {
  // Also stops the empty path that playerFolder gives when it finds no folder. A relative path
  // would make the walk start from the current folder.
  if (!isAbsolute(folder.c_str())) fail("use", folder, EINVAL);
  WalkEnd end;
  try {
    end = walkToFolder(folder, LinkTrust::playerOrRoot);
  } catch (const PathWalkFault& fault) {
    // Never returns, so end is filled in whenever the code below runs.
    refuseWalk(folder, fault);
  }
  struct stat st;
  if (::fstat(end.folder.get(), &st) != 0) fail("use", folder, errno);
  // The walk checks the owners of links only, so the owner of the folder reached is checked here,
  // on the descriptor and not by path.
  if (!isPlayerOrRoot(st.st_uid))
    refuseForeign(folder, "the folder", end.shown.empty() ? "/" : end.shown, st.st_uid);
  // The walk's descriptor is opened with O_PATH and cannot be used to list the folder. Opening "."
  // through it gives a readable one for the same folder without walking the path again.
  UniqueFd opened(::openat(end.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) fail("use", folder, errno);
  return opened;
}

bool sameFolder(int folderFd, const std::string& path) {
  struct stat a, b;
  // Inode numbers are unique only within one device, so both are compared. stat follows links, so
  // a link to the folder matches too; if either call fails the answer is false.
  return ::fstat(folderFd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void setUpPlayerFolder(const UniqueFd& opened, const std::string& folder, const std::string& source,
                       const std::vector<std::string>& files) {
  // Comes before the listing, so that entries does not include leftovers just removed.
  removeLeftoverTemporaries(opened.get(), files);
  const std::vector<std::string> entries =
      namesIn(opened.get()).value_or(std::vector<std::string>{});
  for (const std::string& name : files) {
    // The listing is taken once and may grow stale; a file that appears later is still kept,
    // because copyIn never replaces.
    if (holdsAt(opened.get(), entries, name)) continue;
    // Fresh for each file, as readAll appends.
    std::string bytes;
    if (!readAll(source + "/" + name, bytes)) continue;
    copyIn(opened.get(), bytes, folder, name);
  }
}

void setUpPlayerFolder(const std::string& folder, const std::string& source,
                       const std::vector<std::string>& files) {
  setUpPlayerFolder(openPlayerFolder(folder), folder, source, files);
}

}  // namespace pf
