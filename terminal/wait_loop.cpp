// SPDX-License-Identifier: MIT
#include "terminal/wait_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "terminal/signal_watch.h"

namespace pf {

void WaitLoop::wait(uint64_t deadlineMs, bool forKey) {
  bool polled = false;
  for (;;) {
    while (int sig = nextSignal()) host_.onSignal(sig);
    uint64_t now = steadyMs();
    if (decoder_.pending() && now >= lastByteMs_ + kEscapeWaitMs) decoder_.endOfWait();
    bool hidden = host_.fieldHidden();
    bool done = !hidden && ((forKey && !decoder_.empty()) || now >= deadlineMs);
    if (done && polled) return;
    uint64_t until = done ? now : hidden ? kForever : deadlineMs;
    if (decoder_.pending()) until = std::min(until, lastByteMs_ + kEscapeWaitMs);
    // A wait that lasts wakes at its deadline through the timer, once: the
    // kernel lets a poll's own timeout run late by a fraction of its length.
    // Without the timer, long sleeps are cut into short polls instead.
    bool timed = until != kForever && until > now && timer_.arm(until);
    int waitMs = until == kForever || timed
                     ? -1
                     : static_cast<int>(std::min<uint64_t>(until - now, kLongestPollMs));
    if (waitMs != 0) host_.beforeSleep();
    pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {signalDescriptor(), POLLIN, 0}, {timer_.fd(), POLLIN, 0}};
    int ready = ::poll(fds, timed ? 3 : 2, waitMs);
    polled = true;
    if (timed && (fds[2].revents & POLLIN)) timer_.clear();
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw TerminalGone{};
    }
    if (fds[0].revents & POLLIN) {
      readInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw TerminalGone{};
    }
  }
}

void WaitLoop::readInput() {
  unsigned char buffer[4096];
  ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw TerminalGone{};  // end of input, or the terminal hung up
  decoder_.feed(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n)));
  lastByteMs_ = steadyMs();
  // A key does not open the audio device: typing is silence, and a tone
  // that follows opens the device itself, sounding as long as asked.
}

}  // namespace pf
