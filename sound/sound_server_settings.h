// SPDX-License-Identifier: MIT
// Where this user's sound server listens, and the cookie that lets a client
// in, as PulseAudio's own clients find them: the first entry of PULSE_SERVER
// (a space-separated list) that is a unix socket, named "unix:/path" or
// "/path", or else the socket "pulse/native" in $XDG_RUNTIME_DIR. Only a
// real socket counts: a missing path, a symbolic link or anything else is
// no server, and so are PULSE_SERVER's network addresses (tcp:, a host
// name), which this client leaves to ALSA's plugin.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sound/sound_server_packet.h"

namespace pf::sound_server {

// The socket's path, or "" when there is none. pulseServer and runtimeDir
// are the settings' values (nullptr when unset).
std::string findSocket(const char* pulseServer, const char* runtimeDir);
// The same, from this process's environment.
std::string findSocket();

// Whether PULSE_SERVER names a server over the network (any entry that is
// not a unix socket's path: "tcp:host:port", a host name, ...), which only
// ALSA's PulseAudio plugin can reach.
bool namesNetworkServer(const char* pulseServer);
// The same, from this process's environment.
bool namesNetworkServer();

using Cookie = std::array<uint8_t, kCookieSize>;

// The first cookie found among the file PULSE_COOKIE names, pulse/cookie in
// $XDG_CONFIG_HOME and in $HOME/.config, and $HOME/.pulse-cookie (a regular
// file of at least 256 bytes, its first 256); all zeros when none is. The
// server lets a client of its own user in whatever the cookie says.
Cookie readCookie(const char* pulseCookie, const char* configHome, const char* home);
// The same, from this process's environment.
Cookie readCookie();

}  // namespace pf::sound_server
