// SPDX-License-Identifier: MIT
#include "files/visible_text.h"

#include <langinfo.h>

#include <cctype>
#include <cstdint>

namespace pf {

// Turns text into a printable form in one pass from left to right, picking at each position
// between a doubled backslash, a plain ASCII byte, a whole UTF-8 character and a hex escape. The
// one-argument visibleText takes the UTF-8 choice from the locale's codeset name, compared without
// case, hyphens or underscores, so "utf-8" and "UTF8" both match.
bool localeIsUtf8() {
  std::string codeset = nl_langinfo(CODESET);
  std::string plain;
  for (char c : codeset) {
    if (c != '-' && c != '_') plain.push_back(static_cast<char>(std::toupper(c)));
  }
  return plain == "UTF8";
}

namespace {

void escape(std::string& out, uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The length of the valid UTF-8 character that starts text, 0 when none
// does or when it is a C1 control.
size_t utf8Length(std::string_view text) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = at(0);
  // C0 and C1 could only start overlong forms, and leads above F4 only codes beyond 10FFFF.
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || text.size() < length) return 0;
  // Keeps the lead's payload bits: E2 82 AC starts as 2 and ends as 20AC.
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, such as E0 80 80 for 0, and surrogates.
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code < 0xA0) return 0;  // C1 controls
  return length;
}

}  // namespace

std::string visibleText(std::string_view text, bool utf8) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t byte = static_cast<uint8_t>(text[i]);
    // Doubled so that a backslash in the text can't pass for the start of an escape.
    if (byte == '\\') {
      out += "\\\\";
      ++i;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
    } else if (size_t length = byte >= 0x80 && utf8 ? utf8Length(text.substr(i)) : 0) {
      out += text.substr(i, length);
      i += length;
    } else {
      // Consumes one byte only, so valid text after a broken sequence is still recognised.
      escape(out, byte);
      ++i;
    }
  }
  return out;
}

std::string visibleText(std::string_view text) { return visibleText(text, localeIsUtf8()); }

}  // namespace pf
