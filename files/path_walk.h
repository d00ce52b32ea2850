// SPDX-License-Identifier: MIT
// The one way the files layer follows a path to a file or a folder it will
// write: a name at a time, each opened without following a link, so that
// what is used afterwards is what was checked; a symbolic link met on the
// way is read and followed only when the rule for links trusts its owner.
// A walk that cannot go on throws a PathWalkFault, which its caller reports
// in its own words.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "files/unique_fd.h"

namespace pf {

// Whose symbolic links a walk follows. A link of the user running the
// program, or of root (who could change anything anyway), is followed
// under either rule.
enum class LinkTrust {
  // Also a link of the owner of what it leads to, as Linux follows links in
  // folders shared with others: such a link gives its owner nothing they
  // could not do to their own file directly, and a link planted by anyone
  // else cannot turn a write onto a file of the player's (nor onto any file
  // when the player is root). For the files a rewrite replaces, which may
  // sit in a folder the player shares.
  ownersToo,
  // No one else's: for the player's own folder, which the walk makes and
  // the program fills and keeps its files in from one run to the next, so
  // that no other user's link decides where that is.
  playerOrRoot,
};

// True for the user running the program and for root.
bool isPlayerOrRoot(uid_t owner);

// Why a walk stopped.
struct PathWalkFault {
  enum class Kind {
    cannotStart,     // the folder the walk starts from does not open (err)
    cannotOpen,      // a name on the way does not open (err; ENOENT: it is missing)
    cannotMake,      // a missing folder cannot be made (err)
    notAFolder,      // a name on the way is neither a folder nor a link
    isAFolder,       // the path names a folder where a file was asked for
    untrustedLink,   // a link the rule does not trust (owner)
    tooManyLinks,    // more than 40 links
    unreadableLink,  // a link whose destination cannot be read (err)
  };
  Kind kind;
  int err = 0;
  std::string at;   // the path of the name concerned, as walked
  uid_t owner = 0;  // untrustedLink: the link's owner
};

// Where a walk ended.
struct WalkEnd {
  UniqueFd folder;                  // a path descriptor of the folder that holds the last name
  std::string name;                 // that name, no link; empty for walkToFolder
  std::optional<struct stat> file;  // what the name is; none when nothing has it yet
  std::string shown;                // the folder's path as walked, for messages ("" for the root)
};

// Walks a path (relative to the current folder, or absolute) to its last
// name, following the links of every name on the way by the rule. The last
// name may be missing; a folder on the way may not.
WalkEnd walkToFile(const std::string& path, LinkTrust trust);

// Walks an absolute path to the folder it names, making each missing
// folder on the way (mode 0700, so private to the player), following links
// by the rule.
WalkEnd walkToFolder(const std::string& path, LinkTrust trust);

}  // namespace pf
