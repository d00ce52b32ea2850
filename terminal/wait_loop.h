// SPDX-License-Identifier: MIT
// The one place a terminal program waits: until a deadline or a key,
// reading the keyboard, the signals and a deadline timer together, at no
// cost of CPU meanwhile. Keys typed during a pause stay for the program.
#pragma once

#include <cstdint>

#include "console/platform.h"
#include "terminal/deadline_timer.h"
#include "terminal/key_decoder.h"

namespace pf {

// What a wait asks of the platform around it.
class WaitHost {
 public:
  // Acts on a signal that came; may end the wait by throwing.
  virtual void onSignal(int sig) = 0;
  // The program is about to sleep: what it has drawn goes out now.
  virtual void beforeSleep() = 0;
  // The field cannot be shown (the window is too small): the wait lasts
  // until it can.
  virtual bool fieldHidden() const = 0;
  // The terminal answered a question the program asked it.
  virtual void onReply(const TerminalReply& reply) = 0;
  // A question to the terminal is still to be answered.
  virtual bool awaitingReplies() const = 0;

 protected:
  ~WaitHost() = default;
};

// Thrown from a wait when the terminal is gone: its input has ended or hung
// up.
struct TerminalGone {};

class WaitLoop {
 public:
  static constexpr uint64_t kForever = UINT64_MAX;
  // How long the rest of a key's sequence may take after its ESC; a lone
  // ESC is the Escape key once this has passed.
  static constexpr int kEscapeWaitMs = 25;
  // The longest poll of a wait where the deadline timer cannot be set.
  static constexpr uint64_t kLongestPollMs = 100;
  // The longest wait that is the poll's own timeout rather than the
  // deadline timer's: late by a tenth of a millisecond at most.
  static constexpr uint64_t kShortWaitMs = 100;

  explicit WaitLoop(WaitHost& host) : host_(host) {}
  // Keys decode as typed on a terminal in UTF-8 (or a one-byte set).
  void decodeUnicode(bool unicode) { decoder_ = KeyDecoder(unicode); }

  // Waits until the steady clock reaches deadlineMs or, with forKey, until
  // a key is decoded; polls at least once, so keys and signals that came
  // are taken even when the deadline has passed.
  void wait(uint64_t deadlineMs, bool forKey);
  bool keyWaiting() const { return !decoder_.empty(); }
  KeyEvent takeKey() { return decoder_.take(); }
  // Reads the terminal's input while the host awaits answers, until the
  // steady clock reaches deadlineMs: for the answers still to come when the
  // program gives the terminal back, which would otherwise reach whatever
  // reads the terminal next (a shell would show them as typed text).
  void awaitReplies(uint64_t deadlineMs);

 private:
  void readInput();

  WaitHost& host_;
  KeyDecoder decoder_;
  uint64_t lastByteMs_ = 0;
  DeadlineTimer timer_;
};

}  // namespace pf
