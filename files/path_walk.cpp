// SPDX-License-Identifier: MIT
#include "files/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

namespace pf {

bool isPlayerOrRoot(uid_t owner) { return owner == ::geteuid() || owner == 0; }

namespace {

using Kind = PathWalkFault::Kind;

// As many links as the system follows itself.
constexpr int kMaxLinks = 40;

// The names of a path, in order ("a//b/./c" gives a, b, c).
std::deque<std::string> namesOf(const std::string& path) {
  std::deque<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(name);
    if (slash == std::string::npos) return names;
    start = slash + 1;
  }
}

class Walk {
 public:
  Walk(LinkTrust trust, bool toFolder) : trust_(trust), toFolder_(toFolder) {}

  WalkEnd run(const std::string& path) {
    startAt(path);
    pending_ = namesOf(path);
    while (!pending_.empty()) {
      std::string name = pending_.front();
      pending_.pop_front();
      const bool last = pending_.empty();
      const std::string here = shown_ + "/" + name;
      UniqueFd entry(::openat(dir_.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (!entry.valid() && errno == ENOENT) {
        if (!toFolder_ && last) {
          settleLinks(std::nullopt);
          return {std::move(dir_), name, std::nullopt, shown_};
        }
        if (toFolder_) {
          if (::mkdirat(dir_.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
            fault(Kind::cannotMake, errno, here);
          entry.reset(::openat(dir_.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
      }
      struct stat st;
      if (!entry.valid() || ::fstat(entry.get(), &st) != 0) fault(Kind::cannotOpen, errno, here);
      if (S_ISLNK(st.st_mode)) {
        expandLink(entry.get(), st, here);
        continue;
      }
      settleLinks(st.st_uid);
      if (last && !toFolder_) return {std::move(dir_), name, st, shown_};
      if (!S_ISDIR(st.st_mode)) fault(Kind::notAFolder, ENOTDIR, here);
      dir_ = std::move(entry);
      shown_ = name == ".." ? shown_.substr(0, shown_.rfind('/')) : here;
    }
    // The path, or the link it ended with, names the folder the walk stands
    // in ("/", ".", "a/..").
    if (!toFolder_) fault(Kind::isAFolder, EISDIR, shown_);
    return {std::move(dir_), "", std::nullopt, shown_};
  }

 private:
  // A link of someone the rule trusts only once it is known whose is what
  // it leads to: its owner, where it is, and how many names are left to
  // walk once its destination is reached.
  struct OpenLink {
    uid_t owner;
    std::string at;
    size_t namesAfter;
  };

  [[noreturn]] static void fault(Kind kind, int err, const std::string& at, uid_t owner = 0) {
    throw PathWalkFault{kind, err, at, owner};
  }

  void startAt(const std::string& path) {
    const bool absolute = !path.empty() && path[0] == '/';
    dir_.reset(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir_.valid()) fault(Kind::cannotStart, errno, absolute ? "/" : ".");
    // Assigned by count: GCC 12 warns falsely (-Wrestrict) about assigning
    // a literal to a string here.
    shown_.assign(absolute ? 0 : 1, '.');
  }

  // Reads the link open as fd and puts its destination's names first in
  // line; an absolute destination starts again from the root.
  void expandLink(int fd, const struct stat& st, const std::string& at) {
    const bool trusted = isPlayerOrRoot(st.st_uid);
    if (!trusted && trust_ == LinkTrust::playerOrRoot) fault(Kind::untrustedLink, 0, at, st.st_uid);
    if (++linksFollowed_ > kMaxLinks) fault(Kind::tooManyLinks, ELOOP, at);
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    errno = 0;
    ssize_t n = ::readlinkat(fd, "", to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) == to.size())
      fault(Kind::unreadableLink, errno != 0 ? errno : ENAMETOOLONG, at);
    to.resize(static_cast<size_t>(n));
    if (!trusted) openLinks_.push_back({st.st_uid, at, pending_.size()});
    if (to[0] == '/') startAt(to);
    std::deque<std::string> names = namesOf(to);
    pending_.insert(pending_.begin(), names.begin(), names.end());
    if (!openLinks_.empty() && pending_.size() == openLinks_.back().namesAfter) {
      // The link leads to the folder the walk stands in.
      struct stat folder;
      if (::fstat(dir_.get(), &folder) != 0) fault(Kind::cannotOpen, errno, shown_);
      settleLinks(folder.st_uid);
    }
  }

  // Checks the links whose destination has just been reached, which
  // belongs to `owner` (nobody when it does not exist yet).
  void settleLinks(std::optional<uid_t> owner) {
    while (!openLinks_.empty() && openLinks_.back().namesAfter == pending_.size()) {
      const OpenLink& link = openLinks_.back();
      if (!(owner && link.owner == *owner)) fault(Kind::untrustedLink, 0, link.at, link.owner);
      openLinks_.pop_back();
    }
  }

  const LinkTrust trust_;
  const bool toFolder_;
  UniqueFd dir_;
  std::string shown_;  // the path of dir_ as walked
  std::deque<std::string> pending_;
  std::vector<OpenLink> openLinks_;
  int linksFollowed_ = 0;
};

}  // namespace

WalkEnd walkToFile(const std::string& path, LinkTrust trust) {
  return Walk(trust, false).run(path);
}

WalkEnd walkToFolder(const std::string& path, LinkTrust trust) {
  return Walk(trust, true).run(path);
}

}  // namespace pf
