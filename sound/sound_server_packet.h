// SPDX-License-Identifier: MIT
// The wire format of the PulseAudio native protocol, which PipeWire's pulse
// server speaks too: a frame is a 20-byte descriptor (the payload's length,
// its channel, a 64-bit seek offset and flags, each big-endian) and its
// payload. A control packet (channel kControlChannel) is a list of tagged
// values: a command, a tag that pairs a reply with its request, and the
// command's values. A frame on a stream's channel carries its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pf::sound_server {

// The commands this client sends or reads.
enum Command : uint32_t {
  kError = 0,
  kReply = 2,
  kCreatePlaybackStream = 3,
  kDeletePlaybackStream = 4,
  kAuth = 8,
  kSetClientName = 9,
  kCorkPlaybackStream = 41,
  kFlushPlaybackStream = 42,
  kRequest = 61,
  kPlaybackStreamKilled = 64,
};

constexpr size_t kDescriptorSize = 20;
// The longest packet taken from the server: its replies and events are a
// few hundred bytes.
constexpr size_t kLongestPacket = 64 * 1024;
constexpr uint32_t kControlChannel = 0xFFFFFFFF;
// "No index" and the tag of a packet that answers no request.
constexpr uint32_t kNoIndex = 0xFFFFFFFF;
constexpr size_t kCookieSize = 256;

// The frame's descriptor, read back.
struct Descriptor {
  uint32_t length = 0;
  uint32_t channel = 0;
};

// The descriptor of a frame of length payload bytes on channel.
void putDescriptor(std::vector<uint8_t>& out, uint32_t length, uint32_t channel);
Descriptor readDescriptor(const uint8_t* bytes);

// Builds a control packet: its frame descriptor first, filled in by frame().
class PacketWriter {
 public:
  PacketWriter(uint32_t command, uint32_t tag);
  PacketWriter& u8(uint8_t value);
  PacketWriter& u32(uint32_t value);
  PacketWriter& boolean(bool value);
  PacketWriter& string(const char* value);  // nullptr: no string
  PacketWriter& bytes(const void* data, size_t size);
  // A mono sample format: the sample encoding's code, the rate.
  PacketWriter& monoSampleFormat(uint8_t format, uint32_t rate);
  PacketWriter& monoChannelMap();
  PacketWriter& monoVolume(uint32_t volume);
  // A property list of text properties (name, value).
  PacketWriter& textProperties(const std::vector<std::pair<std::string, std::string>>& list);
  // The whole frame, descriptor and payload, ready to send.
  const std::vector<uint8_t>& frame();

 private:
  std::vector<uint8_t> out_;
};

// Reads the values of a control packet's payload in order. Every read
// checks the value's tag and that it lies inside the payload; the first
// that fails leaves the reader failed, and every later read fails too.
class PacketReader {
 public:
  PacketReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool u32(uint32_t& value);
  bool ok() const { return ok_; }

 private:
  bool take(size_t n, const uint8_t*& at);
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A control packet from the server: its command, its tag and the values
// after them.
struct Packet {
  uint32_t command = 0;
  uint32_t tag = 0;
  std::vector<uint8_t> payload;
  PacketReader values() const { return {payload.data(), payload.size()}; }
};

enum class Framing {
  packet,      // a whole control packet was taken
  incomplete,  // the bytes end inside the first frame: more are needed
  broken,      // a frame on another channel, too short or too long, or
               // without its command and tag
};

// Takes the control packet that the bytes begin with; on `packet`, `used`
// is the length of its frame.
Framing takePacket(const uint8_t* bytes, size_t size, Packet& packet, size_t& used);

}  // namespace pf::sound_server
