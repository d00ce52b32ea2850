// SPDX-License-Identifier: MIT
// A scratch file for fuzz targets: each input is written to it before the
// target reads it through the program's own file code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pf::test {

// Writes the bytes to a file in a private scratch folder (in memory where
// the system has one) and returns the folder. The file is named `name`.
std::string writeFuzzFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace pf::test
