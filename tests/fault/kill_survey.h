// SPDX-License-Identifier: MIT
// Killing a writer at each of its system calls in turn, and looking at what
// it leaves behind each time.
#pragma once

#include <functional>
#include <string>

namespace pf::test {

struct KillSurvey {
  int kills = 0;      // writers killed, each at a different system call
  int oldKept = 0;    // times the file was the complete old one afterwards
  int newWhole = 0;   // times it was the complete new one
  std::string fault;  // what went wrong, or ""
};

// In the current folder: for each system call the writer makes, writes
// oldBytes (whole CR LF lines) to file, runs writer in a child and kills it at that call, and
// checks that file holds exactly oldBytes or newBytes, that the program's
// reader sees the same, and that the next run of the writer, left to finish, leaves no
// file in the folder that was not there before.
KillSurvey killAtEveryStop(const std::string& file, const std::string& oldBytes,
                           const std::string& newBytes, const std::function<void()>& writer);

// "" when every kill left the old or the new file whole and the kills met
// both (before and after the rename), else what went wrong. Prints the
// figures of the survey under the name `what`.
std::string surveyFault(const KillSurvey& survey, const std::string& what);

}  // namespace pf::test
