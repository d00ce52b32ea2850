// SPDX-License-Identifier: MIT
// A compiled terminfo description read from the bytes of its file: the
// legacy format (numbers of 16 bits) and the one with numbers of 32 bits,
// as tic writes them. Pure code, no I/O: terminfo_database finds and reads
// the file. Capabilities are found by their place in the standard order
// (term.h's); the extended capabilities that may follow are checked, as
// curses checks them, but not kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf::terminfo {

class CompiledDescription {
 public:
  // What a number or a string is where it has no value: absent from the
  // description, or cancelled in it.
  static constexpr int kAbsent = -1;
  static constexpr int kCancelled = -2;

  // The description held in bytes, or nothing where they are not one:
  // too short, of another format, or with a count or a section (the
  // extended one among them) reaching past their end or its limit. Never reads outside the bytes. A
  // string whose place lies outside the string table, or that has no NUL before the table's end, is
  // absent, as curses reads it.
  static std::optional<CompiledDescription> parse(std::string_view bytes);

  // The names line ("xterm|xterm terminal emulator").
  const std::string& names() const { return names_; }
  // Whether the boolean is set: stored as 1 (curses takes any other byte,
  // a cancelled one's -2 among them, for not set).
  bool flag(size_t index) const;
  // The number, kAbsent or kCancelled (any other negative value is kept as
  // it stands).
  int number(size_t index) const;
  // The string, or null where it is absent or cancelled.
  const char* string(size_t index) const;
  bool cancelled(size_t index) const;

  // Replaces every byte from with to in every string.
  void replaceInStrings(char from, char to);

  size_t flagCount() const { return flags_.size(); }
  size_t numberCount() const { return numbers_.size(); }
  size_t stringCount() const { return strings_.size(); }

 private:
  std::string names_;
  std::vector<signed char> flags_;
  std::vector<int> numbers_;
  // Each string's place in table_, or kAbsent or kCancelled.
  std::vector<int> strings_;
  std::string table_;
};

}  // namespace pf::terminfo
