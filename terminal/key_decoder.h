// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends for its keys into the keys the programs
// expect: characters as PC codes, and keys without a character as 0 plus
// the PC scan code. Pure: no I/O and no clock; the caller says when the
// short wait that tells a lone Escape from the start of a sequence is over.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/platform.h"

namespace pf {

// An answer to a question the program asked the terminal, found among the
// keys: where its cursor stands (a cursor position report), or what
// terminal it is (its secondary device attributes).
struct TerminalReply {
  enum class Kind { cursorPosition, terminalType };
  Kind kind = Kind::cursorPosition;
  // The row and column (1-based), or the terminal's type and version
  // (numbers above 9999 read as 9999).
  int first = 0, second = 0;
  bool operator==(const TerminalReply&) const = default;
};

class KeyDecoder {
 public:
  // utf8: the terminal sends UTF-8; otherwise every byte is one character
  // of ISO 8859-1.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void feed(std::string_view bytes);
  void feed(uint8_t byte);

  // True while the bytes so far are the unfinished start of a sequence,
  // which only more bytes or the end of the wait can settle.
  bool pending() const { return state_ != State::ground; }
  // No byte followed within the wait: a lone ESC is the Escape key, an
  // unfinished sequence is dropped.
  void endOfWait();

  bool empty() const { return keys_.empty(); }
  size_t size() const { return keys_.size(); }
  const KeyEvent& front() const { return keys_.front(); }
  KeyEvent take();

  // The terminal's answers decoded so far, which are no keys. A cursor
  // position report on the first row reads as a function key with
  // modifiers (ESC [ 1 ; m R), so a question that wants one asks below it.
  bool hasReply() const { return !replies_.empty(); }
  TerminalReply takeReply();

 private:
  enum class State { ground, escape, escapeTwice, csi, csiLinux, ss3, utf8, mouse };

  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void escapeTwice(uint8_t byte);
  void sequence(uint8_t byte);
  void utf8Continuation(uint8_t byte);
  void mouseReport(uint8_t byte);
  // The raw bytes of a mouse report follow ESC [ M (or ESC [ t, ESC [ T).
  void startMouseReport(int coordinates);
  void finishCsi(uint8_t final);
  void finishSs3(uint8_t final);
  void startSequence(State state);
  // Gives up the sequence so far and reads byte afresh.
  void abandon(uint8_t byte);

  void emitChar(uint8_t ch);
  void emitScan(uint8_t scan) { keys_.push_back(KeyEvent{0, scan}); }
  void emitUnicode(char32_t ch);

  bool utf8_;
  State state_ = State::ground;
  bool alt_ = false;
  std::string params_;
  bool intermediate_ = false;
  char32_t codePoint_ = 0;
  int continuations_ = 0;
  char32_t smallest_ = 0;  // the least code point the sequence may encode
  // A mouse report's coordinates come as one byte each, or as one UTF-8
  // character each (mode 1005); which one is known only from the bytes.
  struct MouseReport {
    int coordinates = 0;  // how many the report has
    int bytes = 0;        // taken so far
    int characters = 0;   // complete UTF-8 characters among them
    bool inCharacter = false;
    bool utf8 = true;  // the bytes so far can be UTF-8 coordinates
  } mouse_;
  std::deque<KeyEvent> keys_;
  std::deque<TerminalReply> replies_;
};

}  // namespace pf
