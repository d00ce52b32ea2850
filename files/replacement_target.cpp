// SPDX-License-Identifier: MIT
#include "files/replacement_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "files/file_names.h"
#include "files/runtime_error.h"

namespace pf {

namespace {

// As many links as the system follows itself.
constexpr int kMaxLinks = 40;

std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// Walks a path one name at a time, each opened without following a link,
// and expands the links it meets after checking who owns them.
class Walk {
 public:
  explicit Walk(const std::string& shown) : shown_(shown) {}

  ReplacementTarget run(const std::string& path) {
    startAt(path);
    pending_ = componentsOf(path);
    if (pending_.empty()) fail(ioerror::kAccessDenied);  // a folder, not a file
    for (;;) {
      std::string part = pending_.front();
      pending_.pop_front();
      bool last = pending_.empty();
      UniqueFd fd(::openat(dir_.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.valid()) {
        int err = errno;
        if (last && err == ENOENT) {
          settleLinks(std::nullopt);
          return ReplacementTarget{std::move(dir_), part, std::nullopt};
        }
        fail(err == ENOENT ? ioerror::kPathNotFound
                           : errorNumberFor(err, ioerror::kAccessDenied, {}));
      }
      struct stat st;
      if (::fstat(fd.get(), &st) != 0) fail(errorNumberFor(errno, ioerror::kAccessDenied, {}));
      if (S_ISLNK(st.st_mode)) {
        expandLink(fd.get(), st);
        continue;
      }
      settleLinks(st.st_uid);
      if (last) return ReplacementTarget{std::move(dir_), part, st};
      if (!S_ISDIR(st.st_mode)) fail(ioerror::kPathNotFound);
      dir_ = std::move(fd);
    }
  }

 private:
  // A link whose destination is being walked: its owner, and how many names
  // are left to walk once the destination is reached.
  struct OpenLink {
    uid_t owner;
    size_t namesAfter;
  };

  [[noreturn]] void fail(int code) const { throw fileError(code, "open", shown_); }

  void startAt(const std::string& path) {
    dir_.reset(
        ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir_.valid()) fail(errorNumberFor(errno, ioerror::kPathNotFound, {}));
  }

  // Reads the link open as fd and puts its destination's names first in
  // line; an absolute destination starts again from the root.
  void expandLink(int fd, const struct stat& st) {
    if (++linksFollowed_ > kMaxLinks) fail(ioerror::kAccessDenied);
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlinkat(fd, "", to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) == to.size()) fail(ioerror::kAccessDenied);
    to.resize(static_cast<size_t>(n));
    openLinks_.push_back({st.st_uid, pending_.size()});
    if (to[0] == '/') startAt(to);
    std::deque<std::string> parts = componentsOf(to);
    pending_.insert(pending_.begin(), parts.begin(), parts.end());
    if (pending_.size() == openLinks_.back().namesAfter) {
      // The link leads to the folder the walk stands in ("." or "/").
      struct stat folder;
      if (pending_.empty() || ::fstat(dir_.get(), &folder) != 0) fail(ioerror::kAccessDenied);
      settleLinks(folder.st_uid);
    }
  }

  // Checks the links whose destination has just been reached, which is
  // owned by `owner` (nobody when it does not exist yet).
  void settleLinks(std::optional<uid_t> owner) {
    while (!openLinks_.empty() && openLinks_.back().namesAfter == pending_.size()) {
      uid_t linkOwner = openLinks_.back().owner;
      if (linkOwner != ::geteuid() && linkOwner != 0 && !(owner && linkOwner == *owner))
        fail(ioerror::kAccessDenied);
      openLinks_.pop_back();
    }
  }

  const std::string& shown_;
  UniqueFd dir_;
  std::deque<std::string> pending_;
  std::vector<OpenLink> openLinks_;
  int linksFollowed_ = 0;
};

}  // namespace

ReplacementTarget findReplacementTarget(const std::string& name) {
  return Walk(name).run(resolveName(name));
}

}  // namespace pf
