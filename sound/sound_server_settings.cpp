// SPDX-License-Identifier: MIT
#include "sound/sound_server_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "files/unique_fd.h"

namespace pf::sound_server {

namespace {

// Takes absolute paths only. lstat does not follow a symbolic link in the last place, so a link to
// a socket is not accepted as one.
bool isSocket(const std::string& path) {
  struct stat st {};
  return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// A cookie read whole from a regular file; false when the file gives none.
bool readCookieFile(const std::string& path, Cookie& into) {
  // Non-blocking, so that a pipe or device under the name cannot stall.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat st {};
  // Asked of the open descriptor, not of the path, so the answer holds for the very file that is
  // read.
  bool read = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  size_t got = 0;
  // A read may return less than asked, so it goes on until the cookie is full. A longer file gives
  // its first bytes; a shorter one fails.
  while (read && got < into.size()) {
    ssize_t n = ::read(fd.get(), into.data() + got, into.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (read && got == into.size()) return true;
  // Clears a partial read, so that no bytes of a rejected file stay in the caller's cookie.
  into.fill(0);
  return false;
}

}  // namespace

// A list with an entry in it decides alone: if none of its entries is a local socket, the runtime
// folder is not tried. A list of blanks counts as unset.
std::string findSocket(const char* pulseServer, const char* runtimeDir) {
  std::string list = isSet(pulseServer) ? pulseServer : "";
  if (list.find_first_not_of(" \t") != std::string::npos) {
    std::istringstream entries(list);
    std::string entry;
    while (entries >> entry) {
      // "unix:/run/a" and "/run/a" name the same socket; an entry such as "tcp:host" fails
      // isSocket for want of a leading slash.
      if (entry.rfind("unix:", 0) == 0) entry.erase(0, 5);
      if (isSocket(entry)) return entry;
    }
    return "";
  }
  if (!isSet(runtimeDir)) return "";
  std::string path = std::string(runtimeDir) + "/pulse/native";
  return isSocket(path) ? path : "";
}

std::string findSocket() {
  return findSocket(std::getenv("PULSE_SERVER"), std::getenv("XDG_RUNTIME_DIR"));
}

bool namesNetworkServer(const char* pulseServer) {
  std::istringstream entries(isSet(pulseServer) ? pulseServer : "");
  std::string entry;
  while (entries >> entry) {
    // Extraction never yields an empty entry, so entry[0] exists. "/run/a tcp:host" gives true
    // through its second entry.
    if (entry.rfind("unix:", 0) != 0 && entry[0] != '/') return true;
  }
  return false;
}

bool namesNetworkServer() { return namesNetworkServer(std::getenv("PULSE_SERVER")); }

// The first file that holds a whole cookie wins, from the most specific setting to the oldest
// place in the home folder; a missing or short file passes the turn to the next.
Cookie readCookie(const char* pulseCookie, const char* configHome, const char* home) {
  Cookie cookie{};
  if (isSet(pulseCookie) && readCookieFile(pulseCookie, cookie)) return cookie;
  if (isSet(configHome) && readCookieFile(std::string(configHome) + "/pulse/cookie", cookie))
    return cookie;
  if (isSet(home)) {
    if (readCookieFile(std::string(home) + "/.config/pulse/cookie", cookie)) return cookie;
    if (readCookieFile(std::string(home) + "/.pulse-cookie", cookie)) return cookie;
  }
  return cookie;
}

Cookie readCookie() {
  return readCookie(std::getenv("PULSE_COOKIE"), std::getenv("XDG_CONFIG_HOME"),
                    std::getenv("HOME"));
}

}  // namespace pf::sound_server
