// SPDX-License-Identifier: MIT
#include "compiled_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace pf::test {

namespace {

// Builds terminfo files in memory, writes them where a search looks, and swaps environment
// variables for a scope. compiled() turns the sparse values of a source into full arrays, then
// appends header, names, flags, numbers, string places and string table in that fixed order.
// extendedAt() and putShort() let a test find a field in the result and overwrite it.
void appendShort(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void appendNumber(std::string& out, int value, bool wide) {
  if (!wide) return appendShort(out, value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The highest index plus one, in whatever order the values come: indices 13 and 2 give 14, an
// empty list gives 0.
template <typename T>
size_t countOf(const std::vector<std::pair<size_t, T>>& values) {
  size_t count = 0;
  for (const auto& [index, value] : values) count = std::max(count, index + 1);
  return count;
}

}  // namespace

// Overwrites two bytes and never grows the string, so at + 1 must lie inside it; 258 is stored as
// 02 01.
void putShort(std::string& bytes, size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

std::string compiled(const FixtureSource& source) {
  size_t flagCount = countOf(source.flags);
  size_t numberCount = countOf(source.numbers);
  size_t stringCount = countOf(source.strings);
  std::vector<int> flags(flagCount, 0), numbers(numberCount, -1), places(stringCount, -1);
  for (const auto& [index, value] : source.flags) flags[index] = value;
  for (const auto& [index, value] : source.numbers) numbers[index] = value;
  std::string table;
  for (const auto& [index, text] : source.strings) {
    // The place is taken before the text is added: "ab" then "c" get places 0 and 3, the NUL
    // included.
    places[index] = static_cast<int>(table.size());
    table += text;
    table.push_back('\0');
  }

  std::string out;
  appendShort(out, source.wide ? 01036 : 0432);
  appendShort(out, static_cast<int>(source.names.size() + 1));
  appendShort(out, static_cast<int>(flagCount));
  appendShort(out, static_cast<int>(numberCount));
  appendShort(out, static_cast<int>(stringCount));
  appendShort(out, static_cast<int>(table.size()));
  out += source.names;
  out.push_back('\0');
  for (int flag : flags) out.push_back(static_cast<char>(flag));
  // Numbers must start at an even offset. The default names take 29 bytes with their NUL, so
  // without flags the 12-byte header ends them at 41 and one pad byte follows.
  if (out.size() % 2 != 0) out.push_back('\0');
  for (int number : numbers) appendNumber(out, number, source.wide);
  for (int place : places) appendShort(out, place);
  out += table;
  if (!source.extended) return out;

  // The extended section: its header (the counts of booleans, numbers and
  // strings, of the places that follow, the table's size), the values, the
  // strings' places, the names' places (from the end of the values), and
  // the table: the strings' values, then the names.
  if (out.size() % 2 != 0) out.push_back('\0');
  const std::string value = "\x1b[%p1%d q";
  const std::string names = std::string("XT") + '\0' + "Ss" + '\0';
  std::string extendedTable = value + '\0' + names;
  appendShort(out, 1);
  appendShort(out, 0);
  appendShort(out, 1);
  appendShort(out, 3);
  appendShort(out, static_cast<int>(extendedTable.size()));
  out.push_back('\x01');
  // Pads the single boolean to an even length before the places.
  out.push_back('\0');
  appendShort(out, 0);
  appendShort(out, 0);
  // "Ss" starts 3 bytes into the names, after "XT" and its NUL.
  appendShort(out, 3);
  out += extendedTable;
  return out;
}

// Measures the plain file and rounds up as compiled() pads it: 41 bytes put the header at 42.
size_t extendedAt(FixtureSource source) {
  source.extended = false;
  size_t at = compiled(source).size();
  return at + at % 2;
}

void placeDescription(const std::filesystem::path& folder, const std::string& type,
                      const std::string& bytes) {
  std::filesystem::path leaf = folder / type.substr(0, 1);
  std::filesystem::create_directories(leaf);
  std::ofstream out(leaf / type, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedVariable::ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
  // Copied at once, because setenv may invalidate the pointer; previous_ stays empty if the
  // variable was unset, which the destructor tells apart from an empty value.
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedVariable::~ScopedVariable() {
  if (previous_)
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace pf::test
