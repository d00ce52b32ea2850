// SPDX-License-Identifier: MIT
// Where a program plays: the one folder whose files it reads and writes.
// That is the current folder when it holds any of the program's own files,
// as when the files were copied there by hand; otherwise the player's own
// folder, set up from the installed files on the first run, so that a
// program started anywhere never writes into the folder it was started in.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "files/unique_fd.h"

namespace pf {

// The player's folder: $XDG_DATA_HOME/pentaflash, or
// $HOME/.local/share/pentaflash when XDG_DATA_HOME is unset, empty or not
// an absolute path (such a value is to be ignored). Empty when neither
// gives an absolute path.
std::string playerFolder(const char* xdgDataHome, const char* home);

// True when the folder holds an entry of one of these names, letter case
// aside (as the files are opened).
bool holdsAnyOf(const std::string& folder, const std::vector<std::string>& names);

struct PlayFolderChoice {
  std::string folder;    // where the program plays; "." for the current folder
  bool current = false;  // the current folder, used as it is
};

// The current folder when it holds any of ownFiles, else the player's
// folder (empty when there is none: no usable XDG_DATA_HOME or HOME).
PlayFolderChoice choosePlayFolder(const std::vector<std::string>& ownFiles, const char* xdgDataHome,
                                  const char* home);

// A player's folder that cannot be made, used or filled.
struct PlayFolderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens the player's folder (an absolute path), making it and its missing
// parents, each new one private to the player. The path is walked once,
// folder by folder (walkToFolder under LinkTrust::playerOrRoot), and
// everything after works through what was opened, so that nothing swapped
// in meanwhile is used. A symbolic link on the way,
// and the folder itself, must belong to the player or to root: one planted
// by another user (in a shared XDG_DATA_HOME) is refused, never followed.
// Throws PlayFolderError saying what failed.
UniqueFd openPlayerFolder(const std::string& folder);

// True when both paths name one folder (the same file on the same device).
bool sameFolder(int folderFd, const std::string& path);

// Copies into the open folder each of the files from source that it lacks,
// letter case aside. A file already there is never replaced, nor one that
// another program puts there meanwhile; each copy is written under a
// temporary name and renamed into place, so it appears whole or not at all.
// A temporary file left by an earlier run that was cut off is removed
// (removeLeftoverTemporaries). A
// file missing from source is skipped: the program reports it when it
// needs it. Throws PlayFolderError saying what failed (the path shown is
// folder's).
void setUpPlayerFolder(const UniqueFd& opened, const std::string& folder, const std::string& source,
                       const std::vector<std::string>& files);

// openPlayerFolder, then setUpPlayerFolder.
void setUpPlayerFolder(const std::string& folder, const std::string& source,
                       const std::vector<std::string>& files);

}  // namespace pf
