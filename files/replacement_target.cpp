// SPDX-License-Identifier: MIT
#include "files/replacement_target.h"

#include <cerrno>
#include <utility>

#include "files/file_names.h"
#include "files/path_walk.h"
#include "files/runtime_error.h"

namespace pf {

namespace {

// The error number of a rewrite whose walk stopped.
int errorNumberOf(const PathWalkFault& fault) {
  using Kind = PathWalkFault::Kind;
  // Sorts the walk's faults into the few error numbers that a program can meet at "open".
  switch (fault.kind) {
    case Kind::cannotStart:
      return errorNumberFor(fault.err, ioerror::kPathNotFound, {});
    case Kind::cannotOpen:
      // A missing last name is no fault to walkToFile, so ENOENT here means a folder on the way,
      // or a link's destination folder, is missing.
      return fault.err == ENOENT ? ioerror::kPathNotFound
                                 : errorNumberFor(fault.err, ioerror::kAccessDenied, {});
    case Kind::notAFolder:
      return ioerror::kPathNotFound;
    case Kind::cannotMake:
    case Kind::isAFolder:
    case Kind::untrustedLink:
    case Kind::tooManyLinks:
    case Kind::unreadableLink:
      break;
  }
  // Links that are refused, endless or unreadable, and a path that names a folder, all end as
  // error 5.
  return ioerror::kAccessDenied;
}

}  // namespace

ReplacementTarget findReplacementTarget(const std::string& name) {
  return findReplacementTarget(name, name);
}

ReplacementTarget findReplacementTarget(const std::string& name, const std::string& shown) {
  try {
    WalkEnd end = walkToFile(resolveName(name), LinkTrust::ownersToo);
    // file stays empty when nothing has the name yet; callers must test it before use.
    return ReplacementTarget{std::move(end.folder), std::move(end.name), end.file};
  } catch (const PathWalkFault& fault) {
    // Only the name in shown is reported, not the place where the walk stopped.
    throw fileError(errorNumberOf(fault), "open", shown);
  }
}

}  // namespace pf
