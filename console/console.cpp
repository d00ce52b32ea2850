// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <algorithm>

#include "console/keys.h"
#include "console/program_end.h"

namespace pf {

namespace {
constexpr int kLongestPollMs = 20;
}  // namespace

int Console::readKey() {
  idlePolls_ = 0;
  if (pendingScan_ >= 0) {
    int scan = pendingScan_;
    pendingScan_ = -1;
    return scan;
  }
  present();
  KeyEvent key = platform_.takeKey();
  if (key.ch == 0) {
    pendingScan_ = key.scan;
    return 0;
  }
  return key.ch;
}

bool Console::keyPressed() {
  if (pendingScan_ >= 0) return true;
  int wait = std::min(idlePolls_, kLongestPollMs);
  if (idlePolls_ < kLongestPollMs) ++idlePolls_;
  // A poll that does not wait shows nothing: were a key waiting, reading it
  // shows the screen; were none, the program draws on at once, and a frame
  // that lasts no time is not worth sending.
  if (wait > 0) present();
  return platform_.pollKey(wait);
}

std::string Console::readLine(int maxLen) {
  std::string typed;
  for (;;) {
    int key = readKey();
    if (key == 0) {
      readKey();  // the scan code of a key without a character: no text
      continue;
    }
    if (key == key::kEnter) break;
    if (key == key::kBackspace) {
      if (!typed.empty()) {
        typed.pop_back();
        screen_.backspace();
      }
      continue;
    }
    if (key < 32 || key == 127) continue;
    if (static_cast<int>(typed.size()) >= kMaxTypedLine) continue;
    typed.push_back(static_cast<char>(key));
    screen_.writeChar(static_cast<uint8_t>(key));
  }
  screen_.lineEnd();
  idlePolls_ = 0;
  if (maxLen < 0) maxLen = 0;
  if (static_cast<int>(typed.size()) > maxLen) typed.resize(maxLen);
  return typed;
}

void Console::delayMs(int ms) {
  idlePolls_ = 0;
  present();
  if (ms <= 0) return;
  uint64_t now = platform_.nowMs();
  // A pause that follows the previous one straight away gives back what the
  // previous one overslept, so oversleeping does not add up over many pauses.
  uint64_t start = now;
  if (now >= wokeAt_ && now - wokeAt_ <= 2) start = now - std::min(overslept_, now);
  uint64_t deadline = start + static_cast<uint64_t>(ms);
  // Time halted (stopped, or waiting for a larger window) is no part of the
  // pause: afterwards the pause takes up the time it had left, and the halt
  // is no oversleep for the next pause to give back.
  uint64_t halted = platform_.haltedMs();
  for (;;) {
    platform_.sleepUntil(deadline);
    uint64_t haltedNow = platform_.haltedMs();
    if (haltedNow == halted) break;
    deadline += haltedNow - halted;
    halted = haltedNow;
  }
  wokeAt_ = platform_.nowMs();
  overslept_ = wokeAt_ > deadline ? wokeAt_ - deadline : 0;
}

void Console::soundOn(int hz) {
  if (hz < 19) return;
  platform_.tone(hz);
}

void Console::soundOff() { platform_.tone(0); }

void Console::run(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    present();
    throw;
  }
  present();
}

void Console::endProgram(int code) {
  present();
  throw ProgramEnd{code};
}

}  // namespace pf
