// SPDX-License-Identifier: MIT
// A sound server of the test's own that speaks the protocol as its script
// says, on a socket in a folder of its own: one that misbehaves in a chosen
// way, or one that plays nothing but keeps every sample it is sent, as a
// sink that takes them as fast as they come.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server_side_reader.h"
#include "sound/sound_server_packet.h"

namespace pf::test_audio {

namespace ss = sound_server;

// A control packet as the server reads it (with a reader of its own, not
// the client's): its command, its tag and the values after them.
struct Request {
  uint32_t command = 0;
  uint32_t tag = 0;
  std::vector<std::string> values;
};

// A frame from the client: a request, or samples on a stream's channel.
struct Frame {
  bool control = false;
  Request request;
  std::vector<uint8_t> samples;
};

// The server's end of a client's connection.
class ServerSide {
 public:
  explicit ServerSide(int fd) : fd_(fd) {}
  // The next frame; false when the client went.
  // The next frame; false when the client went, or sent a control packet
  // that is not a command, a tag and well-formed values.
  bool read(Frame& frame) {
    uint8_t header[kFrameHeaderSize];
    if (!readAll(header, sizeof(header))) return false;
    FrameHeader h = readFrameHeader(header);
    std::vector<uint8_t> payload(h.length);
    if (!readAll(payload.data(), payload.size())) return false;
    frame.control = h.channel == kServerControlChannel;
    frame.samples.clear();
    if (!frame.control) {
      frame.samples = std::move(payload);
      return true;
    }
    auto values = ValueReader(payload.data(), payload.size()).readAll();
    if (!values || values->size() < 2 || (*values)[0][0] != 'L' || (*values)[1][0] != 'L')
      return false;
    frame.request.command = static_cast<uint32_t>(std::stoul(values->at(0).substr(1)));
    frame.request.tag = static_cast<uint32_t>(std::stoul(values->at(1).substr(1)));
    frame.request.values.assign(values->begin() + 2, values->end());
    return true;
  }
  // The next request, passing over samples.
  bool read(Request& request) {
    Frame frame;
    while (read(frame)) {
      if (!frame.control) continue;
      request = frame.request;
      return true;
    }
    return false;
  }
  void send(const std::vector<uint8_t>& bytes) const {
    ssize_t ignored = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)ignored;
  }
  // Sends the bytes whole, waiting while the client has not read enough;
  // false once the client has gone.
  bool sendAll(const std::vector<uint8_t>& bytes) const {
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // The reply the client expects to each request.
  void reply(const Request& request) const {
    ss::PacketWriter p(ss::kReply, request.tag);
    if (request.command == ss::kAuth) p.u32(35);  // a newer server than the client
    if (request.command == ss::kSetClientName) p.u32(0);
    if (request.command == ss::kCreatePlaybackStream) {
      // Channel 0, sink input 0, 3840 bytes asked for, the buffer's sizes.
      p.u32(0).u32(0).u32(3840).u32(15360).u32(3840).u32(1920).u32(960);
    }
    send(p.frame());
  }
  // Asks the client for bytes more on channel 0.
  void request(uint32_t bytes) const {
    send(ss::PacketWriter(ss::kRequest, ss::kNoIndex).u32(0).u32(bytes).frame());
  }

 private:
  bool readAll(uint8_t* into, size_t size) {
    size_t got = 0;
    while (got < size) {
      ssize_t n = ::recv(fd_, into + got, size - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  int fd_;
};

// Runs script for each client that connects, one after the other, on a
// thread of its own, until the server goes.
class FakeServer {
 public:
  explicit FakeServer(std::function<void(ServerSide&)> script) : script_(std::move(script)) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pf-fake-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    socket_ = folder_ / "native";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 4) != 0)
      std::abort();
    thread_ = std::thread([this] {
      for (;;) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        ServerSide side(fd);
        script_(side);
        ::close(fd);
      }
    });
  }
  ~FakeServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;
  const std::filesystem::path& socket() const { return socket_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::string serverSetting() const { return "PULSE_SERVER=unix:" + socket_.string(); }

 private:
  std::function<void(ServerSide&)> script_;
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  int listener_ = -1;
  std::thread thread_;
};

// What a recording server was sent: the samples, in order, and the
// commands.
struct Recording {
  std::mutex mutex;
  std::vector<int16_t> samples;
  std::vector<uint32_t> commands;
  std::vector<Request> requests;
  std::vector<int16_t> takeSamples() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples;
  }
  std::vector<uint32_t> takeCommands() {
    std::lock_guard<std::mutex> lock(mutex);
    return commands;
  }
};

// A server that answers every request and keeps every sample, asking for
// as many again as it is sent: a sink that never holds the client back.
inline std::function<void(ServerSide&)> recordingServer(Recording& into) {
  return [&into](ServerSide& side) {
    Frame frame;
    while (side.read(frame)) {
      std::lock_guard<std::mutex> lock(into.mutex);
      if (frame.control) {
        into.commands.push_back(frame.request.command);
        into.requests.push_back(frame.request);
        side.reply(frame.request);
        continue;
      }
      size_t n = frame.samples.size() / 2;
      size_t at = into.samples.size();
      into.samples.resize(at + n);
      std::memcpy(into.samples.data() + at, frame.samples.data(), n * 2);
      side.request(static_cast<uint32_t>(frame.samples.size()));
    }
  };
}

}  // namespace pf::test_audio
