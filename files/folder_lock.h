#pragma once

namespace pf {

// Holds an exclusive lock on the current folder's rewrites for its lifetime,
// so two programs' read-modify-write of the same file cannot interleave. The
// lock goes with the process when it dies.
class FolderLock {
 public:
  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace pf
