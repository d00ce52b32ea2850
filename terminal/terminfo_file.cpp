// SPDX-License-Identifier: MIT
#include "terminal/terminfo_file.h"

#include <algorithm>
#include <cstdint>

namespace pf::terminfo {

namespace {

constexpr int kLegacyMagic = 0432;
constexpr int kWideMagic = 01036;
constexpr size_t kHeaderSize = 12;
constexpr size_t kExtendedHeaderSize = 10;
// curses keeps at most this much of the names line.
constexpr size_t kMaxNames = 512;
// curses refuses a description with this many string places or more.
constexpr int kMaxStringPlaces = 32768 / 2;

// A cursor over the bytes: each read is checked against what is left.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  size_t left() const { return data_.size() - at_; }
  // The next count bytes, or nothing where fewer are left.
  std::optional<std::string_view> take(size_t count) {
    if (count > left()) return std::nullopt;
    std::string_view part = data_.substr(at_, count);
    at_ += count;
    return part;
  }
  // Up to count bytes, as many as are left.
  std::string_view takeUpTo(size_t count) { return *take(std::min(count, left())); }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

// A little-endian 16-bit value, signed.
int short16(std::string_view at) {
  auto low = static_cast<unsigned char>(at[0]);
  auto high = static_cast<unsigned char>(at[1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

// A little-endian 32-bit value, signed.
int long32(std::string_view at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

// Whether the extended section that may follow the string table (on an
// even byte) is whole: curses takes no description whose section is cut
// short or counts past its limits. Its values are not kept.
bool extendedSectionSound(Bytes& in, size_t numberSize) {
  auto header = in.take(kExtendedHeaderSize);
  if (!header) return true;  // none
  int flagCount = short16(header->substr(0, 2));
  int numberCount = short16(header->substr(2, 2));
  int stringCount = short16(header->substr(4, 2));
  int itemCount = short16(header->substr(6, 2));
  int tableSize = short16(header->substr(8, 2));
  if (flagCount < 0 || numberCount < 0 || stringCount < 0 || itemCount < 0 || tableSize < 0)
    return false;
  // Each capability has a name besides its value.
  int names = flagCount + numberCount + stringCount;
  if (names >= kMaxStringPlaces || stringCount >= kMaxStringPlaces ||
      tableSize >= 2 * kMaxStringPlaces || stringCount + names >= kMaxStringPlaces) {
    return false;
  }
  if (!in.take(static_cast<size_t>(flagCount))) return false;
  if (flagCount % 2 != 0) in.takeUpTo(1);
  return in.take(static_cast<size_t>(numberCount) * numberSize) &&
         in.take(static_cast<size_t>(stringCount + names) * 2) &&
         in.take(static_cast<size_t>(tableSize));
}

}  // namespace

std::optional<CompiledDescription> CompiledDescription::parse(std::string_view data) {
  Bytes in(data);
  auto header = in.take(kHeaderSize);
  if (!header) return std::nullopt;
  int magic = short16(header->substr(0, 2));
  if (magic != kLegacyMagic && magic != kWideMagic) return std::nullopt;
  size_t numberSize = magic == kWideMagic ? 4 : 2;
  int nameSize = short16(header->substr(2, 2));
  int flagCount = short16(header->substr(4, 2));
  int numberCount = short16(header->substr(6, 2));
  int stringCount = short16(header->substr(8, 2));
  int tableSize = short16(header->substr(10, 2));
  if (nameSize < 0 || flagCount < 0 || numberCount < 0 || stringCount < 0 || tableSize < 0 ||
      stringCount >= kMaxStringPlaces) {
    return std::nullopt;
  }

  CompiledDescription d;
  // The names line: a short one is filled out with NULs, and it ends at its
  // first NUL.
  std::string_view names = in.takeUpTo(std::min(kMaxNames, static_cast<size_t>(nameSize)));
  d.names_.assign(names.substr(0, names.find('\0')));

  auto flags = in.take(static_cast<size_t>(flagCount));
  if (!flags) return std::nullopt;
  d.flags_.assign(flags->begin(), flags->end());
  // The numbers start on an even byte.
  if ((nameSize + flagCount) % 2 != 0) in.takeUpTo(1);

  auto numbers = in.take(static_cast<size_t>(numberCount) * numberSize);
  if (!numbers) return std::nullopt;
  d.numbers_.resize(static_cast<size_t>(numberCount));
  for (size_t i = 0; i < d.numbers_.size(); ++i) {
    std::string_view at = numbers->substr(i * numberSize, numberSize);
    d.numbers_[i] = numberSize == 4 ? long32(at) : short16(at);
  }

  if (stringCount > 0) {
    auto places = in.take(static_cast<size_t>(stringCount) * 2);
    if (!places) return std::nullopt;
    auto table = in.take(static_cast<size_t>(tableSize));
    if (!table) return std::nullopt;
    d.table_.assign(*table);
    d.strings_.resize(static_cast<size_t>(stringCount));
    for (size_t i = 0; i < d.strings_.size(); ++i) {
      int place = short16(places->substr(i * 2, 2));
      if (place == kAbsent || place == kCancelled) {
        d.strings_[i] = place;
      } else if (place < 0 || place >= tableSize ||
                 d.table_.find('\0', static_cast<size_t>(place)) == std::string::npos) {
        d.strings_[i] = kAbsent;
      } else {
        d.strings_[i] = place;
      }
    }
  }
  if ((tableSize % 2) != 0) in.takeUpTo(1);
  if (!extendedSectionSound(in, numberSize)) return std::nullopt;
  return d;
}

bool CompiledDescription::flag(size_t index) const {
  return index < flags_.size() && flags_[index] == 1;
}

int CompiledDescription::number(size_t index) const {
  return index < numbers_.size() ? numbers_[index] : kAbsent;
}

const char* CompiledDescription::string(size_t index) const {
  if (index >= strings_.size() || strings_[index] < 0) return nullptr;
  return table_.data() + strings_[index];
}

bool CompiledDescription::cancelled(size_t index) const {
  return index < strings_.size() && strings_[index] == kCancelled;
}

void CompiledDescription::replaceInStrings(char from, char to) {
  // Strings may share their ends in the table; a byte replaced once is
  // not found again.
  for (int place : strings_) {
    if (place < 0) continue;
    for (char* c = table_.data() + place; *c != '\0'; ++c)
      if (*c == from) *c = to;
  }
}

}  // namespace pf::terminfo
