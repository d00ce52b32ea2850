// SPDX-License-Identifier: MIT
// Fuzz target: the sound-server client's packet and value reader, on bytes
// as a server might send them. The input is taken packet by packet, as the
// client's connection takes what it has received, until it ends inside a
// frame or a frame is refused; each packet's values are then read as
// numbers until the reader fails. Each step is checked against a plain
// reading of the wire format: a frame is its 20-byte descriptor (length and
// channel big-endian first) and its payload; a number is the tag 'L' and
// four big-endian bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/sound_server_packet.h"

namespace {

namespace ss = pf::sound_server;

void check(bool condition) {
  if (!condition) std::abort();
}

uint32_t bigEndian(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// What takePacket must say of the bytes, by the format's plain rules.
ss::Framing expectedFraming(const uint8_t* bytes, size_t size) {
  if (size < 20) return ss::Framing::incomplete;
  uint32_t length = bigEndian(bytes);
  uint32_t channel = bigEndian(bytes + 4);
  if (channel != 0xFFFFFFFF || length < 10 || length > ss::kLongestPacket)
    return ss::Framing::broken;
  if (size - 20 < length) return ss::Framing::incomplete;
  const uint8_t* payload = bytes + 20;
  return payload[0] == 'L' && payload[5] == 'L' ? ss::Framing::packet : ss::Framing::broken;
}

// Reads the packet's values as numbers: each one read must be the next
// 'L' and its four bytes, and the reader must fail at the first value that
// is not, and stay failed.
void readValues(const ss::Packet& packet) {
  ss::PacketReader reader = packet.values();
  const std::vector<uint8_t>& p = packet.payload;
  size_t at = 0;
  for (;;) {
    uint32_t value = 0;
    bool expected = p.size() - at >= 5 && p[at] == 'L';
    bool read = reader.u32(value);
    check(read == expected);
    check(reader.ok() == expected);
    if (!read) break;
    check(value == bigEndian(p.data() + at + 1));
    at += 5;
  }
  uint32_t ignored = 0;
  check(!reader.u32(ignored) && !reader.ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  for (;;) {
    ss::Packet packet;
    size_t used = 0;
    ss::Framing framing = ss::takePacket(data + at, size - at, packet, used);
    check(framing == expectedFraming(data + at, size - at));
    if (framing != ss::Framing::packet) break;
    check(used == 20 + 10 + packet.payload.size() && used <= size - at);
    check(packet.command == bigEndian(data + at + 21) && packet.tag == bigEndian(data + at + 26));
    readValues(packet);
    at += used;
  }
  // The descriptor the client writes reads back as written.
  if (size >= 8) {
    std::vector<uint8_t> out;
    ss::putDescriptor(out, bigEndian(data), bigEndian(data + 4));
    ss::Descriptor d = ss::readDescriptor(out.data());
    check(out.size() == ss::kDescriptorSize && d.length == bigEndian(data) &&
          d.channel == bigEndian(data + 4));
  }
  return 0;
}
