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

}  // namespace pf
