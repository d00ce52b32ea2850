// SPDX-License-Identifier: MIT
// Fuzz target: the terminal key decoder. The first byte chooses UTF-8 or
// single-byte input and where the waits that settle a lone Escape fall; the
// rest is what the terminal sent. Checks: every key is a character or 0 with
// a scan code, nothing is left pending after a wait, and bytes fed in one
// piece decode to the same keys as the same bytes fed one at a time.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Decodes the input; a wait falls after every byte whose
// position is a multiple of `every` (0: only at the end).
std::vector<pf::KeyEvent> decode(std::string_view bytes, bool utf8, size_t every, bool oneByOne) {
  pf::KeyDecoder decoder(utf8);
  std::vector<pf::KeyEvent> keys;
  auto drain = [&] {
    while (!decoder.empty()) keys.push_back(decoder.take());
  };
  size_t start = 0;
  for (size_t i = 1; i <= bytes.size(); ++i) {
    bool wait = every != 0 && i % every == 0;
    if (!wait && i != bytes.size()) continue;
    std::string_view piece = bytes.substr(start, i - start);
    if (oneByOne) {
      for (char c : piece) decoder.feed(static_cast<uint8_t>(c));
    } else {
      decoder.feed(piece);
    }
    start = i;
    drain();
    if (wait) {
      decoder.endOfWait();
      check(!decoder.pending());
      drain();
    }
  }
  decoder.endOfWait();
  check(!decoder.pending());
  drain();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool utf8 = data[0] & 0x80;
  size_t every = data[0] & 0x0F;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<pf::KeyEvent> keys = decode(bytes, utf8, every, false);
  for (const pf::KeyEvent& key : keys) check((key.ch != 0) != (key.scan != 0));
  check(keys.size() <= 2 * bytes.size());
  check(decode(bytes, utf8, every, true) == keys);
  return 0;
}
