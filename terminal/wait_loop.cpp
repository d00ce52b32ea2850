// SPDX-License-Identifier: MIT
#include "terminal/wait_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <string_view>

#include "terminal/signal_watch.h"

namespace pf {

void WaitLoop::wait(uint64_t deadlineMs, bool forKey) {
  bool polled = false;
  // The signal pipe is read only when a poll found it readable (or was cut
  // short by a handler): every wait polls, so no signal waits unseen.
  bool signalled = false;
  for (;;) {
    if (signalled) {
      signalled = false;
      while (int sig = nextSignal()) host_.onSignal(sig);
    }
    uint64_t now = steadyMs();
    if (decoder_.pending() && now >= lastByteMs_ + kEscapeWaitMs) decoder_.endOfWait();
    bool hidden = host_.fieldHidden();
    bool done = !hidden && ((forKey && !decoder_.empty()) || now >= deadlineMs);
    if (done && polled) return;
    uint64_t until = done ? now : hidden ? kForever : deadlineMs;
    if (decoder_.pending()) until = std::min(until, lastByteMs_ + kEscapeWaitMs);
    bool sleeps = until > now;
    if (sleeps) host_.beforeSleep();
    // The kernel lets a poll's own timeout run late by a thousandth of its
    // length: a short wait (an animation's frame) is the poll's timeout, to
    // the nanosecond, and a longer one wakes at its deadline through the
    // timer, once. Without the timer, long sleeps are cut into short polls.
    bool shortWait = sleeps && until != kForever && until - now <= kShortWaitMs;
    bool timed = sleeps && until != kForever && !shortWait && timer_.arm(until);
    timespec timeout{0, 0};
    if (shortWait) {
      auto left =
          std::chrono::milliseconds(until) - std::chrono::steady_clock::now().time_since_epoch();
      auto ns =
          std::max<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count(), 0);
      timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    } else if (sleeps && until != kForever && !timed) {
      uint64_t ms = std::min<uint64_t>(until - now, kLongestPollMs);
      timeout = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000 * 1000000)};
    }
    bool endless = until == kForever || timed;
    pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {signalDescriptor(), POLLIN, 0}, {timer_.fd(), POLLIN, 0}};
    int ready = ::ppoll(fds, timed ? 3 : 2, endless ? nullptr : &timeout, nullptr);
    polled = true;
    if (timed && (fds[2].revents & POLLIN)) timer_.fired();
    if (ready < 0) {
      signalled = errno == EINTR;
      if (errno == EINTR || errno == EAGAIN) continue;
      throw TerminalGone{};
    }
    signalled = (fds[1].revents & POLLIN) != 0;
    if (fds[0].revents & POLLIN) {
      readInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw TerminalGone{};
    }
  }
}

void WaitLoop::awaitReplies(uint64_t deadlineMs) {
  for (uint64_t now = steadyMs(); host_.awaitingReplies() && now < deadlineMs; now = steadyMs()) {
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&in, 1, static_cast<int>(std::min<uint64_t>(deadlineMs - now, 100)));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if (!(in.revents & POLLIN)) return;  // hung up: nothing more will come
    try {
      readInput();
    } catch (const TerminalGone&) {
      return;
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
  while (decoder_.hasReply()) host_.onReply(decoder_.takeReply());
  // A key does not open the audio device: typing is silence, and a tone
  // that follows opens the device itself, sounding as long as asked.
}

}  // namespace pf
