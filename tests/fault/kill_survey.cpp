// SPDX-License-Identifier: MIT
#include "fault/kill_survey.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fault/child_process.h"
#include "fault/file_helpers.h"
#include "files/text_file.h"

namespace pf::test {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "", so a missing file shows up as a mismatch wherever the
// expected bytes are not empty.
std::string bytesOf(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

KillSurvey killAtEveryStop(const std::string& file, const std::string& oldBytes,
                           const std::string& newBytes, const std::function<void()>& writer) {
  KillSurvey survey;
  writeBytes(file, oldBytes);
  // Listed once the file exists, so that its own name belongs to the set each later listing must
  // equal.
  const std::vector<std::string> entries = folderEntries();
  int total = 0;
  // No run reaches stop INT_MAX, so this one goes to its end and yields the count of stops that
  // bounds the loop below.
  ChildEnd end = runAndKillAtStop(writer, INT_MAX, &total);
  if (end.status != 0 || bytesOf(file) != newBytes) {
    survey.fault = "the writer left alone does not write the new file: status " +
                   std::to_string(end.status) + ", " + describeBytes(bytesOf(file));
    return survey;
  }
  for (int stop = 1; stop <= total; ++stop) {
    // The previous round ended with a complete run of the writer, so the old bytes must be put
    // back before each kill.
    writeBytes(file, oldBytes);
    runAndKillAtStop(writer, stop);
    ++survey.kills;
    std::string after = bytesOf(file);
    std::string where =
        "killed at system call " + std::to_string(stop) + " of " + std::to_string(total) + ": ";
    if (after == oldBytes) {
      ++survey.oldKept;
    } else if (after == newBytes) {
      ++survey.newWhole;
    } else {
      survey.fault = where + "partial file, " + describeBytes(after);
      return survey;
    }
    // The lines are joined again with CR LF: a line the reader dropped or cut short would make the
    // bytes differ.
    if (asCrLfFile(readAllLines(file, 1 << 20)) != after) {
      survey.fault = where + "a reader does not see the whole file";
      return survey;
    }
    // This run starts from whatever the kill left, a temporary file included, so names are
    // compared only after it. The content is not compared: an appending writer may by now have
    // added its line twice.
    ChildEnd next = runInChild(writer);
    if (next.status != 0) {
      survey.fault = where + "the next run failed: " + next.report;
      return survey;
    }
    if (folderEntries() != entries) {
      survey.fault = where + "the next run left a temporary file behind";
      return survey;
    }
  }
  return survey;
}

std::string surveyFault(const KillSurvey& survey, const std::string& what) {
  std::printf(
      "[ faults ] %s: %d writers killed, each at a different system call; old file %d "
      "times, new file %d times\n",
      what.c_str(), survey.kills, survey.oldKept, survey.newWhole);
  if (!survey.fault.empty()) return survey.fault;
  // With 12 kills, 12 old and 0 new is a fault: no kill came after the rename, so that side went
  // untested.
  if (survey.oldKept == 0 || survey.newWhole == 0)
    return "the kills did not fall on both sides of the rename";
  return "";
}

}  // namespace pf::test
