// SPDX-License-Identifier: MIT
#include "files/runtime_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "files/file_names.h"

namespace pf {

namespace {

// Bytes that a terminal would take as control codes are shown as \xNN, so a
// strange name cannot disturb the terminal the report is printed on.
std::string printableName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < ' ' || c == 127 || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool folderExists(const std::string& path) {
  struct stat st;
  return ::stat(folderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string RuntimeError::report() const {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code % 1000);
  return std::string("Runtime error ") + number + " at " + location + ".";
}

RuntimeError fileError(int code, const char* operation, const std::string& name) {
  return RuntimeError{code, std::string(operation) + " of file \"" + printableName(name) + "\""};
}

int errorNumberFor(int err, int fallback, const std::string& path) {
  switch (err) {
    case ENOENT:
      return folderExists(path) ? ioerror::kFileNotFound : ioerror::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ioerror::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return ioerror::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return ioerror::kTooManyOpenFiles;
    default:
      return fallback;
  }
}

}  // namespace pf
