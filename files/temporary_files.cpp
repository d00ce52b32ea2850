// SPDX-License-Identifier: MIT
#include "files/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/file_names.h"

namespace pf {

namespace {

// The process id that the text starts with, followed by `end`; 0 when it
// does not.
pid_t pidAt(const char* text, char end) {
  char* after = nullptr;
  long pid = std::strtol(text, &after, 10);
  if (after == text || *after != end || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool startsWith(const char* text, const std::string& prefix) {
  return ::strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

// The process whose temporary file the entry is, when it is one of name's;
// 0 when it is not.
pid_t writerOf(const char* entry, const std::string& name) {
  if (const std::string prefix = "." + name + ".new."; startsWith(entry, prefix))
    return pidAt(entry + prefix.size(), '\0');
  // Older versions' first runs copied a file in as ".setup-<pid>-<name>".
  constexpr char kOlderPrefix[] = ".setup-";
  if (!startsWith(entry, kOlderPrefix)) return 0;
  const char* digits = entry + sizeof kOlderPrefix - 1;
  pid_t pid = pidAt(digits, '-');
  const char* rest = pid > 0 ? std::strchr(digits, '-') + 1 : nullptr;
  return rest != nullptr && ::strcasecmp(rest, name.c_str()) == 0 ? pid : 0;
}

// True when the writer of a temporary file no longer writes it: its process
// has ended, or the id is this process's, which keeps its own temporary
// file only while it writes and so finds one of its id only from an
// earlier process that had it.
bool writerIsGone(pid_t pid) {
  return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

}  // namespace

std::string temporaryName(const std::string& name) {
  return "." + name + ".new." + std::to_string(::getpid());
}

UniqueFd makeTemporaryFile(int folder, const std::string& name) {
  const std::string temp = temporaryName(name);
  ::unlinkat(folder, temp.c_str(), 0);
  return UniqueFd(
      ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

void removeLeftoverTemporaries(int folder, const std::vector<std::string>& names) {
  for (const std::string& entry : namesIn(folder).value_or(std::vector<std::string>{})) {
    for (const std::string& name : names) {
      pid_t writer = writerOf(entry.c_str(), name);
      if (writer > 0 && writerIsGone(writer)) {
        ::unlinkat(folder, entry.c_str(), 0);
        break;
      }
    }
  }
}

}  // namespace pf
