// SPDX-License-Identifier: MIT
// Fuzz target: mouse reports among keys. The input is a script: its first
// byte chooses UTF-8 or single-byte input, the rest a run of keys (whole
// key sequences and characters), mouse reports in every form a terminal
// sends (raw bytes, UTF-8 coordinates, SGR, urxvt, highlight tracking) and
// the waits that end a read. Check: the keys decoded are exactly those of
// the same script without its mouse reports, fed in pieces and byte by byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Keys whose bytes decode alone, whatever came before. A lone Escape is
// followed by a wait, as a terminal sends it.
const char* const kKeys[] = {
    "a",
    "#",
    "*",
    "A",
    "L",
    "1",
    "0",
    "$",
    "?",
    "\r",
    "\x7f",
    "\t",
    "\x01",
    "\x1b[A",
    "\x1bOP",
    "\x1b[5~",
    "\x1b[1;5C",
    "\x1b"
    "a",
    "\x1b[I",
    "\x1b[200~",
    "\x1b[[A",
    "\x1bOM",
};
const char* const kUtf8Keys[] = {"\xc3\xa9", "\xe2\x95\x94", "\xf0\x9f\x98\x80"};
const char* const kLatin1Keys[] = {"\xe9", "\xa3", "\xc3"};

struct Piece {
  std::string bytes;
  bool mouse = false;
  bool waitAfter = false;
};

class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  int number(int below) {
    int high = next();
    return ((high << 8) | next()) % below;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void appendUtf8(std::string& out, int value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

// A raw coordinate byte: any value a terminal can send, 32 to 255.
char rawByte(uint8_t b) { return static_cast<char>(b < 0x20 ? b + 0x20 : b); }

Piece mouseReport(Script& s) {
  Piece p;
  p.mouse = true;
  uint8_t form = s.next() % 6;
  if (form == 0 || form == 4 || form == 5) {
    // ESC [ M with three bytes; highlight tracking ESC [ t with two, ESC [ T with six.
    int count = form == 0 ? 3 : form == 4 ? 2 : 6;
    p.bytes = form == 0 ? "\x1b[M" : form == 4 ? "\x1b[t" : "\x1b[T";
    for (int i = 0; i < count; ++i) {
      char b = rawByte(s.next());
      p.bytes += b;
      // Bytes above 127 may read as UTF-8 coordinates too: the report is
      // settled by the wait that follows it.
      if (static_cast<uint8_t>(b) >= 0x80) p.waitAfter = true;
    }
  } else if (form == 1) {
    p.bytes = "\x1b[M";  // UTF-8 coordinates, each 32 + 0..2015
    for (int i = 0; i < 3; ++i) appendUtf8(p.bytes, 32 + s.number(2016));
  } else {
    // SGR (press M, release m) and urxvt: decimal parameters.
    bool sgr = form == 2;
    p.bytes = sgr ? "\x1b[<" : "\x1b[";
    p.bytes += std::to_string(s.number(256)) + ";" + std::to_string(s.number(100000)) + ";" +
               std::to_string(s.number(100000));
    p.bytes += sgr && (s.next() & 1) ? 'm' : 'M';
  }
  return p;
}

std::vector<Piece> readScript(Script& s, bool utf8) {
  std::vector<Piece> pieces;
  while (s.more()) {
    uint8_t op = s.next();
    Piece p;
    switch (op % 8) {
      case 0:
      case 1:
        p = mouseReport(s);
        break;
      case 2:
        p.bytes = std::string(1, static_cast<char>(0x20 + s.next() % 95));  // printable ASCII
        break;
      case 3:
        p.bytes = "\x1b";
        p.waitAfter = true;
        break;
      case 4:
        p.bytes = utf8 ? kUtf8Keys[s.next() % 3] : kLatin1Keys[s.next() % 3];
        break;
      case 5:
        p.waitAfter = true;
        break;
      default:
        p.bytes = kKeys[s.next() % (sizeof kKeys / sizeof kKeys[0])];
        break;
    }
    pieces.push_back(p);
  }
  return pieces;
}

// Decodes the pieces (the mouse reports too, or not), each run of pieces
// up to a wait fed as one read or byte by byte.
std::vector<pf::KeyEvent> decode(const std::vector<Piece>& pieces, bool utf8, bool withMouse,
                                 bool oneByOne) {
  pf::KeyDecoder decoder(utf8);
  std::vector<pf::KeyEvent> keys;
  std::string read;
  auto deliver = [&] {
    if (oneByOne) {
      for (char c : read) decoder.feed(static_cast<uint8_t>(c));
    } else {
      decoder.feed(read);
    }
    read.clear();
    decoder.endOfWait();
    check(!decoder.pending());
    while (!decoder.empty()) keys.push_back(decoder.take());
  };
  for (const Piece& p : pieces) {
    if (withMouse || !p.mouse) read += p.bytes;
    if (p.waitAfter) deliver();
  }
  deliver();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool utf8 = data[0] & 1;
  Script script(data + 1, size - 1);
  std::vector<Piece> pieces = readScript(script, utf8);
  std::vector<pf::KeyEvent> keys = decode(pieces, utf8, false, false);
  check(decode(pieces, utf8, true, false) == keys);
  check(decode(pieces, utf8, true, true) == keys);
  return 0;
}
