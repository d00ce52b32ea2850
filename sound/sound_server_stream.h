// SPDX-License-Identifier: MIT
// A playback stream on a PulseAudio server (or PipeWire's pulse server),
// spoken to over its unix socket by a client of our own: no client library
// is loaded, so a terminal game maps nothing of a desktop's (Debian's
// PulseAudio client library links X11). Blocking I/O on the caller's
// thread, each wait bounded: the connection, the login (the cookie, and
// this process's user credentials, which the server takes from its own
// user whatever the cookie), the client's name and the stream, each reply
// checked. Samples go as the server asks for them; a write waits until it
// has room, as ALSA's does. Anything unexpected (an error reply, a reply to
// no request, a packet too long or cut short, more packets in one call than
// a server sends, the server going away or going quiet) leaves the stream
// broken: every later call fails at once.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sound/audio_output.h"
#include "sound/sound_server_settings.h"

namespace pf {

struct SoundServerOpening {
  // A server accepted the connection on the socket: it is the user's sound,
  // whether or not the stream then opened. A server that runs as neither
  // this user nor root is sent nothing (not the cookie) and gives no stream.
  bool answered = false;
  // The stream, or nullptr when the server refused it or failed.
  std::unique_ptr<AudioOutput> stream;
};

// Opens a stream of format on the server at socket; clientName is what the
// server's lists show for this program.
SoundServerOpening openSoundServerStream(const std::string& socket,
                                         const sound_server::Cookie& cookie,
                                         const AudioFormat& format, const char* clientName);

namespace sound_server {
// The lowest protocol version a server must speak: the one this client
// speaks (PulseAudio 16.1 and PipeWire 0.3.65's pulse server speak 35). An
// older server is refused at the login, as one that refuses the stream.
constexpr uint32_t kLowestServerVersion = 32;
// The longest each step waits for the server: the connection, a reply, and
// room for a write (a server whose stream stopped playing).
constexpr std::chrono::milliseconds kConnectWait{500};
constexpr std::chrono::milliseconds kReplyWait{1000};
constexpr std::chrono::milliseconds kRoomWait{3000};
// The most the client reads of the server's packets in one call (a write,
// a pause, a step of the opening). A server asks for samples a few times per
// write and answers each request once; one that sends more is flooding the
// player's thread, and its stream is taken as broken.
constexpr int kMostPacketsPerCall = 64;
constexpr size_t kMostBytesPerCall = 64 * 1024;
}  // namespace sound_server

}  // namespace pf
