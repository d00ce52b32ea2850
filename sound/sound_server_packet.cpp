// SPDX-License-Identifier: MIT
#include "sound/sound_server_packet.h"

#include <cstring>

namespace pf::sound_server {

namespace {

// The tag before each value.
enum Tag : uint8_t {
  kTagString = 't',
  // Stands alone for an absent string, with no bytes after it.
  kTagNoString = 'N',
  kTagU32 = 'L',
  kTagU8 = 'B',
  // For a boolean the tag is itself the value.
  kTagTrue = '1',
  kTagFalse = '0',
  kTagBytes = 'x',
  kTagSampleFormat = 'a',
  kTagChannelMap = 'm',
  kTagVolume = 'v',
  kTagProperties = 'P',
};

constexpr uint8_t kMonoPosition = 0;

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Reads four bytes without a check; the caller makes sure they are there. Each byte is widened to
// unsigned before the shift, since a byte of 128 or more shifted by 24 as an int would run into
// the sign bit.
uint32_t bigEndian(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | static_cast<uint32_t>(at[3]);
}

}  // namespace

// Appends five 32-bit values, 20 bytes in all, which must agree with kDescriptorSize.
void putDescriptor(std::vector<uint8_t>& out, uint32_t length, uint32_t channel) {
  putBigEndian(out, length);
  putBigEndian(out, channel);
  putBigEndian(out, 0);  // seek offset, high and low: none
  putBigEndian(out, 0);
  putBigEndian(out, 0);  // flags: relative seek, samples in the frame itself
}

Descriptor readDescriptor(const uint8_t* bytes) { return {bigEndian(bytes), bigEndian(bytes + 4)}; }

// Leaves room for the descriptor, whose length is known only when the packet is complete. Command
// and tag take five bytes each, the ten that takePacket expects at the head.
PacketWriter::PacketWriter(uint32_t command, uint32_t tag) {
  out_.resize(kDescriptorSize);
  u32(command);
  u32(tag);
}

PacketWriter& PacketWriter::u8(uint8_t value) {
  out_.push_back(kTagU8);
  out_.push_back(value);
  return *this;
}

PacketWriter& PacketWriter::u32(uint32_t value) {
  out_.push_back(kTagU32);
  putBigEndian(out_, value);
  return *this;
}

PacketWriter& PacketWriter::boolean(bool value) {
  out_.push_back(value ? kTagTrue : kTagFalse);
  return *this;
}

// Absent and empty differ on the wire: nullptr gives one byte, while an empty string gives its tag
// and a terminating zero.
PacketWriter& PacketWriter::string(const char* value) {
  if (value == nullptr) {
    out_.push_back(kTagNoString);
    return *this;
  }
  out_.push_back(kTagString);
  out_.insert(out_.end(), value, value + std::strlen(value) + 1);
  return *this;
}

PacketWriter& PacketWriter::bytes(const void* data, size_t size) {
  out_.push_back(kTagBytes);
  putBigEndian(out_, static_cast<uint32_t>(size));
  const auto* from = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), from, from + size);
  return *this;
}

// One tag covers the whole group: the rate follows without a tag of its own, so u32() would not do
// here.
PacketWriter& PacketWriter::monoSampleFormat(uint8_t format, uint32_t rate) {
  out_.push_back(kTagSampleFormat);
  out_.push_back(format);
  out_.push_back(1);  // channels
  putBigEndian(out_, rate);
  return *this;
}

PacketWriter& PacketWriter::monoChannelMap() {
  out_.push_back(kTagChannelMap);
  out_.push_back(1);
  out_.push_back(kMonoPosition);
  return *this;
}

PacketWriter& PacketWriter::monoVolume(uint32_t volume) {
  out_.push_back(kTagVolume);
  out_.push_back(1);
  putBigEndian(out_, volume);
  return *this;
}

// Each property: its name, the value's length, the value (text with its
// terminating zero); an absent string ends the list.
PacketWriter& PacketWriter::textProperties(
    const std::vector<std::pair<std::string, std::string>>& list) {
  out_.push_back(kTagProperties);
  for (const auto& [name, value] : list) {
    string(name.c_str());
    // The length goes out twice, here as a tagged value and again inside bytes(): for the value
    // "game" both are 5, counting the zero.
    u32(static_cast<uint32_t>(value.size() + 1));
    bytes(value.c_str(), value.size() + 1);
  }
  string(nullptr);
  return *this;
}

// Overwrites the room left by the constructor; with 30 bytes in out_ the length written is 10. The
// result refers to the writer's own buffer, so it lasts only as long as the writer and changes
// with further values.
const std::vector<uint8_t>& PacketWriter::frame() {
  std::vector<uint8_t> descriptor;
  putDescriptor(descriptor, static_cast<uint32_t>(out_.size() - kDescriptorSize), kControlChannel);
  std::memcpy(out_.data(), descriptor.data(), kDescriptorSize);
  return out_;
}

// Streams of this client's only play: nothing may come on another channel
// than the control channel.
Framing takePacket(const uint8_t* bytes, size_t size, Packet& packet, size_t& used) {
  // Until the descriptor is whole its length cannot be read, so nothing is judged yet.
  if (size < kDescriptorSize) return Framing::incomplete;
  Descriptor d = readDescriptor(bytes);
  constexpr size_t kHead = 10;  // the command's and the tag's values
  // Tested before waiting for the rest, so a bad length ends at once instead of asking for bytes
  // that may never come. The upper bound also limits what a caller has to collect.
  if (d.channel != kControlChannel || d.length < kHead || d.length > kLongestPacket)
    return Framing::broken;
  // A length of 25 makes a frame of 45 bytes, of which 15 are left as payload after the head.
  size_t whole = kDescriptorSize + d.length;
  if (size < whole) return Framing::incomplete;
  PacketReader head(bytes + kDescriptorSize, kHead);
  if (!head.u32(packet.command) || !head.u32(packet.tag)) return Framing::broken;
  // Copied, so the caller may discard or reuse its bytes afterwards.
  packet.payload.assign(bytes + kDescriptorSize + kHead, bytes + whole);
  used = whole;
  return Framing::packet;
}

bool PacketReader::take(size_t n, const uint8_t*& at) {
  // at_ never passes size_, so the subtraction cannot wrap, as adding a large n to at_ could.
  if (!ok_ || size_ - at_ < n) return ok_ = false;
  at = data_ + at_;
  at_ += n;
  return true;
}

bool PacketReader::u32(uint32_t& value) {
  const uint8_t* at = nullptr;
  // Five bytes are the tag and the value. A wrong tag has already moved the position on, which
  // does no harm because the reader is failed from then on; value is left untouched.
  if (!take(5, at) || at[0] != kTagU32) return ok_ = false;
  value = bigEndian(at + 1);
  return true;
}

}  // namespace pf::sound_server
