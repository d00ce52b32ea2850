// SPDX-License-Identifier: MIT
// A failed file operation: it unwinds to main, which restores the terminal
// and then prints the report.
#pragma once

#include <string>

namespace pf {

// "Runtime error NNN at <location>." with NNN the error number, which is also
// the exit status.
struct RuntimeError {
  int code = 0;
  std::string location;

  std::string report() const;
};

// Error numbers of failed file operations.
namespace ioerror {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
inline constexpr int kInvalidNumber = 106;
}  // namespace ioerror

// The error of a failed operation ("open", "write", ...) on the file the
// program knows by name: "<operation> of file "<name>"", with the bytes of
// the name that a terminal would take as control codes shown as \xNN.
RuntimeError fileError(int code, const char* operation, const std::string& name);

// The error number for a system call on the file at path that failed with
// errno err; fallback when err has no number of its own.
int errorNumberFor(int err, int fallback, const std::string& path);

}  // namespace pf
