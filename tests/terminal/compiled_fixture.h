// SPDX-License-Identifier: MIT
// Compiled terminfo descriptions made by hand for the tests, in either
// format, with or without an extended section; the files put where a search
// finds them; and environment variables set for a test's length.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf::test {

struct FixtureSource {
  std::string names = "pftest|hand-made description";
  // Values by their place in the standard order; the places between are
  // absent (a flag 0, a number or string -1).
  std::vector<std::pair<size_t, int>> flags;
  std::vector<std::pair<size_t, int>> numbers;
  std::vector<std::pair<size_t, std::string>> strings;
  // Numbers of 32 bits (magic 01036) rather than 16 (0432).
  bool wide = false;
  // An extended section with one boolean (XT, set) and one string (Ss).
  bool extended = false;
};

// The file's bytes, laid out as tic writes them.
std::string compiled(const FixtureSource& source);

// Where the extended section's header starts in the source's file.
size_t extendedAt(FixtureSource source);
// Its fields: the counts of booleans, numbers and strings, of the places
// that follow, and the size of its table.
constexpr size_t kExtendedFlagsAt = 0, kExtendedNumbersAt = 2, kExtendedStringsAt = 4,
                 kExtendedItemsAt = 6, kExtendedTableAt = 8;

// A little-endian 16-bit value written at the place (a header's field).
void putShort(std::string& bytes, size_t at, int value);
// The header's fields: the names' size, the counts and the table's size.
constexpr size_t kNamesSizeAt = 2, kFlagCountAt = 4, kNumberCountAt = 6, kStringCountAt = 8,
                 kTableSizeAt = 10, kHeaderSize = 12;

// Writes the description as folder/<first character>/<type>.
void placeDescription(const std::filesystem::path& folder, const std::string& type,
                      const std::string& bytes);

// Sets (or, with nothing, unsets) an environment variable until the end
// of the scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace pf::test
