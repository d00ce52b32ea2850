// SPDX-License-Identifier: MIT
#include "sound/sound_server_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <thread>

#include "files/unique_fd.h"
#include "sound/sound_server_packet.h"

namespace pf {

namespace {

namespace ss = sound_server;
using ss::Packet;
using Clock = std::chrono::steady_clock;

// The protocol version this client speaks, and the lowest it takes from a
// server: its requests carry every field up to this version, so an older
// server, which would read them otherwise, is refused. No flag bits: no
// shared memory, the samples travel in the frames themselves.
constexpr uint32_t kOurVersion = ss::kLowestServerVersion;
constexpr uint32_t kVersionMask = 0xFFFF;
// Sample formats: 16-bit little-endian and big-endian.
constexpr uint8_t kS16LE = 3;
constexpr uint8_t kS16BE = 4;
constexpr uint32_t kFullVolume = 0x10000;
// The longest the stream's removal is waited for as it closes.
constexpr std::chrono::milliseconds kDeleteWait{20};

enum class Got { packet, nothing, broken };

class Connection {
 public:
  explicit Connection(UniqueFd fd) : fd_(std::move(fd)) {}

  // Sends the bytes whole by the deadline; with this process's credentials
  // when asked.
  bool send(const std::vector<uint8_t>& bytes, Clock::time_point deadline, bool credentials) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = credentials ? sendWithCredentials(bytes)
                              : ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent,
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        credentials = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLOUT, deadline)) continue;
      return false;
    }
    return true;
  }

  // The next control packet, if one comes by the deadline (a deadline in the
  // past takes only what has come already).
  Got next(Clock::time_point deadline, Packet& packet) {
    for (;;) {
      size_t held = end_ - start_;
      size_t used = 0;
      ss::Framing framing = ss::takePacket(in_.data() + start_, held, packet, used);
      if (framing == ss::Framing::broken) return Got::broken;
      if (framing == ss::Framing::packet) {
        start_ += used;
        return Got::packet;
      }
      // What is held moves to the front once per read, not once per packet.
      if (start_ > 0) {
        std::memmove(in_.data(), in_.data() + start_, held);
        start_ = 0;
        end_ = held;
      }
      ssize_t n = ::recv(fd_.get(), in_.data() + end_, in_.size() - end_, MSG_DONTWAIT);
      if (n > 0) {
        end_ += static_cast<size_t>(n);
        continue;
      }
      if (n == 0) return Got::broken;  // the server went away
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Got::broken;
      if (Clock::now() >= deadline) return Got::nothing;
      if (!wait(POLLIN, deadline)) return Got::nothing;
    }
  }

 private:
  ssize_t sendWithCredentials(const std::vector<uint8_t>& bytes) {
    struct ucred credentials {
      ::getpid(), ::getuid(), ::getgid()
    };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(credentials))] = {};
    iovec data{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof(credentials));
    std::memcpy(CMSG_DATA(header), &credentials, sizeof(credentials));
    return ::sendmsg(fd_.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Whether the socket is ready for events before the deadline.
  bool wait(short events, Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_.get(), events, 0};
      int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
      if (n > 0) return true;  // ready, or hung up: the next call says which
      if (n < 0 && errno != EINTR) return false;
    }
  }

  UniqueFd fd_;
  // What has come from the server and is not yet taken: in_[start_, end_).
  std::vector<uint8_t> in_ = std::vector<uint8_t>(ss::kDescriptorSize + ss::kLongestPacket);
  size_t start_ = 0;
  size_t end_ = 0;
};

class Stream final : public AudioOutput {
 public:
  Stream(std::unique_ptr<Connection> connection, const AudioFormat& format)
      : connection_(std::move(connection)), format_(format) {}
  ~Stream() override {
    if (broken_ || !created_) return;
    newCall();
    // Removed from the server's lists at once, rather than when it notices
    // the connection closed; never waited for long.
    uint32_t tag = nextTag_++;
    Clock::time_point deadline = Clock::now() + kDeleteWait;
    if (send(ss::PacketWriter(ss::kDeletePlaybackStream, tag).u32(channel_), deadline))
      awaitReply(tag, deadline, nullptr);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool logIn(const ss::Cookie& cookie, const char* clientName);
  bool create();

  int64_t bufferSamples() const override { return bufferSamples_; }
  bool write(const int16_t* samples, int count) override;
  bool pause() override;

 private:
  bool send(ss::PacketWriter& packet, bool credentials = false) {
    return send(packet, Clock::now() + ss::kReplyWait, credentials);
  }
  bool send(ss::PacketWriter& packet, Clock::time_point deadline, bool credentials = false) {
    if (broken_) return false;
    broken_ = !connection_->send(packet.frame(), deadline, credentials);
    return !broken_;
  }
  // Reads packets until the reply to tag comes (its values into reply),
  // handling those before it.
  bool awaitReply(uint32_t tag, Clock::time_point deadline, Packet* reply);
  // Takes what the server has sent meanwhile; with a deadline ahead, waits
  // until then for one packet at least.
  bool takeAll(Clock::time_point deadline);
  // A packet that answers none of the awaited requests.
  bool handle(const Packet& packet);
  bool fail() { return broken_ = true, false; }
  // Each call of the player's (a write, a pause, a step of the opening) may
  // read this many of the server's packets and bytes, no more.
  void newCall() {
    packetsLeft_ = ss::kMostPacketsPerCall;
    bytesLeft_ = ss::kMostBytesPerCall;
  }
  // The next packet from the server within this call's share: past it the
  // server is flooding, and the stream is broken.
  Got next(Clock::time_point deadline, Packet& packet) {
    Got got = connection_->next(deadline, packet);
    if (got != Got::packet) return got;
    size_t size = ss::kDescriptorSize + 10 + packet.payload.size();
    if (--packetsLeft_ < 0 || size > bytesLeft_) return Got::broken;
    bytesLeft_ -= size;
    return got;
  }

  std::unique_ptr<Connection> connection_;
  const AudioFormat format_;
  bool broken_ = false;
  bool created_ = false;
  bool corked_ = false;
  uint32_t nextTag_ = 0;
  // Requests whose replies are taken as they come (the uncork's).
  std::vector<uint32_t> unanswered_;
  uint32_t channel_ = 0;
  // Bytes the server has asked for and not yet been sent, and what it asked
  // for on each channel before the stream's reply came.
  int64_t room_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> early_;
  int64_t bufferSamples_ = 0;
  int packetsLeft_ = 0;
  size_t bytesLeft_ = 0;
};

bool Stream::awaitReply(uint32_t tag, Clock::time_point deadline, Packet* reply) {
  Packet packet;
  while (!broken_) {
    Got got = next(deadline, packet);
    if (got != Got::packet) return fail();  // gone, garbled, or too slow
    if (packet.command == ss::kReply && packet.tag == tag) {
      if (reply != nullptr) *reply = std::move(packet);
      return true;
    }
    if (!handle(packet)) return fail();
  }
  return false;
}

bool Stream::handle(const Packet& packet) {
  ss::PacketReader values = packet.values();
  uint32_t channel = 0;
  switch (packet.command) {
    case ss::kReply: {
      auto known = std::find(unanswered_.begin(), unanswered_.end(), packet.tag);
      if (known == unanswered_.end()) return false;  // a reply to nothing asked
      unanswered_.erase(known);
      return true;
    }
    case ss::kError:
      return false;  // every request of ours should succeed
    case ss::kRequest: {
      uint32_t bytes = 0;
      if (!values.u32(channel) || !values.u32(bytes)) return false;
      if (created_ && channel == channel_) room_ += bytes;
      // Asked for ahead of the stream's reply: kept until its channel is known.
      if (!created_ && early_.size() < 16) early_.push_back({channel, bytes});
      return true;
    }
    case ss::kPlaybackStreamKilled:
      if (!values.u32(channel)) return false;
      return !(created_ && channel == channel_);
    default:
      return true;  // news of the server's that this stream needs not
  }
}

bool Stream::takeAll(Clock::time_point deadline) {
  Packet packet;
  for (;;) {
    Got got = next(deadline, packet);
    if (got == Got::nothing) return true;
    if (got == Got::broken || !handle(packet)) return fail();
    deadline = Clock::time_point::min();  // one has come: take the rest without waiting
  }
}

bool Stream::logIn(const ss::Cookie& cookie, const char* clientName) {
  newCall();
  uint32_t tag = nextTag_++;
  ss::PacketWriter auth(ss::kAuth, tag);
  auth.u32(kOurVersion).bytes(cookie.data(), cookie.size());
  bool sent = send(auth, true);
  Packet reply;
  if (!sent || !awaitReply(tag, Clock::now() + ss::kReplyWait, &reply)) return false;
  uint32_t theirs = 0;
  ss::PacketReader values = reply.values();
  if (!values.u32(theirs) || (theirs & kVersionMask) < kOurVersion) return fail();

  newCall();
  tag = nextTag_++;
  ss::PacketWriter name(ss::kSetClientName, tag);
  name.textProperties({{"application.name", clientName}});
  return send(name) && awaitReply(tag, Clock::now() + ss::kReplyWait, nullptr);
}

bool Stream::create() {
  newCall();
  auto bytes = [](int samples) { return static_cast<uint32_t>(samples) * 2; };
  uint32_t tag = nextTag_++;
  ss::PacketWriter p(ss::kCreatePlaybackStream, tag);
  p.monoSampleFormat(std::endian::native == std::endian::big ? kS16BE : kS16LE,
                     static_cast<uint32_t>(format_.rate))
      .monoChannelMap()
      .u32(ss::kNoIndex)  // the default sink
      .string(nullptr)
      .u32(bytes(format_.latencySamples) * 4)  // the most it holds
      .boolean(false)                          // not corked
      .u32(bytes(format_.latencySamples))      // what it keeps queued
      .u32(bytes(format_.cushionSamples))      // queued before it plays
      .u32(bytes(format_.chunkSamples))        // the least it asks for
      .u32(0)                                  // synchronised with no other stream
      .monoVolume(kFullVolume);
  // Remapping, remixing, fixed format, rate and channels, unmovable,
  // variable rate: none.
  for (int i = 0; i < 7; ++i) p.boolean(false);
  p.boolean(false)     // not muted
      .boolean(false)  // the latency as asked, not adjusted
      .textProperties({{"media.name", "Tones"}, {"media.role", "game"}})
      .boolean(false)  // volume not set
      .boolean(false)  // requests as usual
      .boolean(false)  // mute not set
      .boolean(false)  // may suspend the sink
      .boolean(false)  // not created on a suspended sink only
      .boolean(false)  // the volume is not relative
      .boolean(false)  // no passthrough
      .u8(0);          // the sample format above, no list of formats
  Packet reply;
  if (!send(p) || !awaitReply(tag, Clock::now() + ss::kReplyWait, &reply)) return false;
  ss::PacketReader values = reply.values();
  uint32_t index = 0, missing = 0, longest = 0, queued = 0;
  if (!values.u32(channel_) || !values.u32(index) || !values.u32(missing) || !values.u32(longest) ||
      !values.u32(queued))
    return fail();
  created_ = true;
  room_ = missing;
  for (const auto& [channel, asked] : early_) room_ += channel == channel_ ? asked : 0;
  early_.clear();
  bufferSamples_ = std::min<int64_t>(queued / 2, format_.rate);
  return true;
}

bool Stream::write(const int16_t* samples, int count) {
  if (broken_) return false;
  newCall();
  if (corked_) {
    uint32_t tag = nextTag_++;
    if (!send(ss::PacketWriter(ss::kCorkPlaybackStream, tag).u32(channel_).boolean(false)))
      return false;
    unanswered_.push_back(tag);
    corked_ = false;
  }
  if (!takeAll(Clock::time_point::min())) return false;
  const auto* from = reinterpret_cast<const uint8_t*>(samples);
  size_t left = static_cast<size_t>(count) * 2;
  Clock::time_point deadline = Clock::now() + ss::kRoomWait;
  std::vector<uint8_t> frame;
  while (left > 0) {
    if (room_ < 2) {
      if (Clock::now() >= deadline || !takeAll(deadline)) return fail();
      continue;
    }
    size_t n = std::min(left, static_cast<size_t>(room_)) & ~static_cast<size_t>(1);
    frame.clear();
    ss::putDescriptor(frame, static_cast<uint32_t>(n), channel_);
    frame.insert(frame.end(), from, from + n);
    if (!connection_->send(frame, deadline, false)) return fail();
    from += n;
    left -= n;
    room_ -= static_cast<int64_t>(n);
  }
  return true;
}

// Corked, the server's sink may go idle; flushed, what is queued is gone,
// and the next write starts the stream behind its cushion.
bool Stream::pause() {
  if (broken_) return false;
  newCall();
  uint32_t cork = nextTag_++;
  uint32_t flush = nextTag_++;
  if (!send(ss::PacketWriter(ss::kCorkPlaybackStream, cork).u32(channel_).boolean(true)) ||
      !send(ss::PacketWriter(ss::kFlushPlaybackStream, flush).u32(channel_)))
    return false;
  Clock::time_point deadline = Clock::now() + ss::kReplyWait;
  if (!awaitReply(cork, deadline, nullptr) || !awaitReply(flush, deadline, nullptr)) return false;
  corked_ = true;
  return true;
}

// A socket whose connect() succeeded; none when nothing accepts there.
UniqueFd connectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return {};
  Clock::time_point deadline = Clock::now() + ss::kConnectWait;
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
      return fd;
    if (errno == EINTR) continue;
    // A listener whose queue is full: try again for a while.
    if (errno == EAGAIN && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (errno == EINPROGRESS) {
      pollfd p{fd.get(), POLLOUT, 0};
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      int error = 0;
      socklen_t size = sizeof(error);
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) == 1 &&
          ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
        return fd;
    }
    return {};
  }
}

// Whether the process at the other end runs as this user or as root: only
// such a server is sent the cookie. Anyone can make a socket and name it in
// a place the player's settings point to; a socket of another user's is no
// server of this player's.
bool peerIsTrusted(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))
    return false;
  return peer.uid == ::getuid() || peer.uid == 0;
}

}  // namespace

SoundServerOpening openSoundServerStream(const std::string& socket,
                                         const sound_server::Cookie& cookie,
                                         const AudioFormat& format, const char* clientName) {
  SoundServerOpening opening;
  UniqueFd fd = connectTo(socket);
  if (!fd.valid()) return opening;
  // Something listens where the user's server should: the tones go there or
  // nowhere. ALSA's device is no way round a server of another user's, since
  // ALSA's pulse plugin would send the cookie to the same socket.
  opening.answered = true;
  if (!peerIsTrusted(fd.get())) return opening;
  auto stream = std::make_unique<Stream>(std::make_unique<Connection>(std::move(fd)), format);
  if (stream->logIn(cookie, clientName) && stream->create()) opening.stream = std::move(stream);
  return opening;
}

}  // namespace pf
