// SPDX-License-Identifier: MIT
// Fuzz target: the reader of compiled terminfo descriptions, on the bytes
// of a file. Checks: it never reads outside them (the sanitizers watch);
// a description read has every string ending inside it, none both there
// and cancelled, nothing past the end of each part, and reads again the
// same from the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal/terminfo_file.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

using pf::terminfo::CompiledDescription;

// Everything the description holds, in one sum, so that each value is read.
size_t readAll(const CompiledDescription& d) {
  size_t sum = d.names().size();
  // Past the end of each part as well: those give nothing.
  for (size_t i = 0; i <= d.flagCount(); ++i) sum += d.flag(i) ? 1 : 0;
  for (size_t i = 0; i <= d.numberCount(); ++i) sum += static_cast<size_t>(d.number(i));
  for (size_t i = 0; i <= d.stringCount(); ++i) {
    const char* text = d.string(i);
    check(text == nullptr || !d.cancelled(i));
    if (text != nullptr) sum += std::strlen(text);
  }
  check(d.string(d.stringCount()) == nullptr && !d.flag(d.flagCount()) &&
        d.number(d.numberCount()) == CompiledDescription::kAbsent);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto d = CompiledDescription::parse(bytes);
  if (!d) return 0;
  size_t sum = readAll(*d);
  auto again = CompiledDescription::parse(bytes);
  check(again.has_value() && readAll(*again) == sum && again->names() == d->names());
  return 0;
}
