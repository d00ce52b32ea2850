// Where a program plays: the one folder whose files it reads and writes.
// That is the current folder when it holds any of the program's own files,
// as when the files were copied there by hand; otherwise the player's own
// folder, set up from the installed files on the first run, so that a
// program started anywhere never writes into the folder it was started in.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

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

// A player's folder that cannot be made or filled.
struct PlayFolderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Makes the folder (with its missing parents, private to the player) and
// copies into it each of the files from source that it lacks, letter case
// aside. A file already there is never replaced, nor one that another
// program puts there meanwhile; a copy appears whole or not at all. A file
// missing from source is skipped: the program reports it when it needs it.
// Throws PlayFolderError saying what failed.
void setUpPlayerFolder(const std::string& folder, const std::string& source,
                       const std::vector<std::string>& files);

}  // namespace pf
