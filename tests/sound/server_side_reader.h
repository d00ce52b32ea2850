// SPDX-License-Identifier: MIT
// The native protocol as the fake server reads it: written from the
// protocol's own description, apart from the client's reader and writer, so
// that a slip in the client's encoding shows as a request this reader
// refuses or reads differently, and is not mirrored.
//
// A frame is five big-endian 32-bit words (the payload's length, its
// channel, the seek offset's two halves, the flags) and its payload. On the
// control channel (all ones) the payload is a list of values, each a tag
// byte and its data. Each value is read into a short text that a test can
// compare: "L32" a number, "B0" a byte, "1"/"0" a truth, "tName" a text,
// "N" no text, "x256" so many bytes, "a3/1/48000" a sample format (its
// encoding, channels and rate), "m1:0" a channel map, "v1:65536" a volume
// per channel, "P{name=value,...}" a property list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pf::test_audio {

constexpr uint32_t kServerControlChannel = 0xFFFFFFFF;
constexpr size_t kFrameHeaderSize = 20;

inline uint32_t bigEndian32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// A frame's header: the payload's length and its channel.
struct FrameHeader {
  uint32_t length;
  uint32_t channel;
};

inline FrameHeader readFrameHeader(const uint8_t* at) {
  return {bigEndian32(at), bigEndian32(at + 4)};
}

// The values of a control packet's payload, each as its text; nothing when
// any value is cut short or has a tag the protocol does not know.
class ValueReader {
 public:
  ValueReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::optional<std::vector<std::string>> readAll() {
    std::vector<std::string> values;
    while (at_ < size_) {
      std::optional<std::string> value = next();
      if (!value) return std::nullopt;
      values.push_back(*value);
    }
    return values;
  }

 private:
  bool has(size_t n) const { return size_ - at_ >= n; }
  uint8_t byte() { return data_[at_++]; }
  uint32_t word() {
    uint32_t value = bigEndian32(data_ + at_);
    at_ += 4;
    return value;
  }
  std::optional<std::string> text() {
    size_t end = at_;
    while (end < size_ && data_[end] != 0) ++end;
    if (end == size_) return std::nullopt;
    std::string value(reinterpret_cast<const char*>(data_ + at_), end - at_);
    at_ = end + 1;
    return value;
  }

  std::optional<std::string> next() {
    if (!has(1)) return std::nullopt;
    char tag = static_cast<char>(byte());
    switch (tag) {
      case 'L':
        if (!has(4)) return std::nullopt;
        return "L" + std::to_string(word());
      case 'B':
        if (!has(1)) return std::nullopt;
        return "B" + std::to_string(byte());
      case '1':
      case '0':
      case 'N':
        return std::string(1, tag);
      case 't': {
        std::optional<std::string> value = text();
        if (!value) return std::nullopt;
        return "t" + *value;
      }
      case 'x': {
        if (!has(4)) return std::nullopt;
        uint32_t n = word();
        if (!has(n)) return std::nullopt;
        at_ += n;
        return "x" + std::to_string(n);
      }
      case 'a': {
        if (!has(6)) return std::nullopt;
        int format = byte();
        int channels = byte();
        return "a" + std::to_string(format) + "/" + std::to_string(channels) + "/" +
               std::to_string(word());
      }
      case 'm':
      case 'v': {
        if (!has(1)) return std::nullopt;
        int n = byte();
        std::string value = std::string(1, tag) + std::to_string(n) + ":";
        for (int i = 0; i < n; ++i) {
          if (!has(tag == 'm' ? 1 : 4)) return std::nullopt;
          value += (i > 0 ? "," : "") + std::to_string(tag == 'm' ? byte() : word());
        }
        return value;
      }
      case 'P':
        return properties();
      default:
        return std::nullopt;
    }
  }

  // Each property: 't' and its name, 'L' and the value's length, 'x' and
  // the value (text with its terminating zero); 'N' ends the list.
  std::optional<std::string> properties() {
    std::string value = "P{";
    for (bool first = true;; first = false) {
      if (!has(1)) return std::nullopt;
      uint8_t tag = byte();
      if (tag == 'N') return value + "}";
      std::optional<std::string> name = tag == 't' ? text() : std::nullopt;
      if (!name || !has(10) || byte() != 'L') return std::nullopt;
      uint32_t length = word();
      if (byte() != 'x' || word() != length || length == 0 || !has(length)) return std::nullopt;
      std::string content(reinterpret_cast<const char*>(data_ + at_), length - 1);
      if (data_[at_ + length - 1] != 0) return std::nullopt;
      at_ += length;
      value += (first ? "" : ",") + *name + "=" + content;
    }
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace pf::test_audio
