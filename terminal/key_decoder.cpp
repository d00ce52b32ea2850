// SPDX-License-Identifier: MIT
#include "terminal/key_decoder.h"

#include <array>
#include <vector>

#include "terminal/pc_charset.h"

namespace pf {

namespace {

constexpr size_t kLongestParams = 16;

// Modifier bits of xterm's "1;m" parameter (m - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// A key's scan codes alone and with Ctrl or Alt held, as a PC keyboard
// gives them (Shift leaves these keys unchanged).
struct NavKey {
  uint8_t plain, ctrl, alt;
};
constexpr NavKey kHomeKey{scan::kHome, 119, 151}, kUpKey{scan::kUp, 141, 152},
    kPgUpKey{scan::kPgUp, 132, 153}, kLeftKey{scan::kLeft, 115, 155},
    kRightKey{scan::kRight, 116, 157}, kEndKey{scan::kEnd, 117, 159},
    kDownKey{scan::kDown, 145, 160}, kPgDnKey{scan::kPgDn, 118, 161},
    kInsKey{scan::kInsert, 146, 162}, kDelKey{scan::kDelete, 147, 163};

uint8_t navScan(const NavKey& key, int mods) {
  if (mods & kCtrl) return key.ctrl;
  if (mods & kAlt) return key.alt;
  return key.plain;
}

// Function key n (1-12) with modifiers.
uint8_t functionScan(int n, int mods) {
  if (n >= 11) {
    int base = mods & kCtrl    ? scan::kCtrlF11
               : mods & kAlt   ? scan::kAltF11
               : mods & kShift ? scan::kShiftF11
                               : scan::kF11;
    return static_cast<uint8_t>(base + n - 11);
  }
  int base = mods & kCtrl    ? scan::kCtrlF1
             : mods & kAlt   ? scan::kAltF1
             : mods & kShift ? scan::kShiftF1
                             : scan::kF1;
  return static_cast<uint8_t>(base + n - 1);
}

// Scan codes of Alt with a letter, digit, '-' or '='; 0 for other keys.
uint8_t altScan(uint8_t ch) {
  static constexpr std::array<uint8_t, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                       36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                       31, 20, 22, 47, 17, 45, 21, 44};
  if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + ch - '1');
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

// The numbers of a parameter string "a;b;c"; an empty field is -1.
std::vector<int> numbers(const std::string& params) {
  std::vector<int> out(1, -1);
  for (char c : params) {
    if (c == ';') {
      out.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& n = out.back();
      n = (n < 0 ? 0 : n) * 10 + (c - '0');
      if (n > 9999) n = 9999;
    }
  }
  return out;
}

// The modifier bits of parameter m (absent or 1: none).
int modifiers(const std::vector<int>& nums) {
  if (nums.size() < 2 || nums[1] < 1) return 0;
  return nums[1] - 1;
}

// The scan code of a key that CSI and SS3 sequences both end with the same
// letter: arrows, Home, End and F1-F4. 0 for other letters.
uint8_t letterKeyScan(uint8_t final, int mods) {
  switch (final) {
    case 'A':
      return navScan(kUpKey, mods);
    case 'B':
      return navScan(kDownKey, mods);
    case 'C':
      return navScan(kRightKey, mods);
    case 'D':
      return navScan(kLeftKey, mods);
    case 'H':
      return navScan(kHomeKey, mods);
    case 'F':
      return navScan(kEndKey, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionScan(final - 'P' + 1, mods);
    default:
      return 0;
  }
}

// The scan code of ESC [ n ~: the editing keys and F1-F12. 0 for other n.
uint8_t tildeKeyScan(int n, int mods) {
  switch (n) {
    case 1:
    case 7:
      return navScan(kHomeKey, mods);
    case 2:
      return navScan(kInsKey, mods);
    case 3:
      return navScan(kDelKey, mods);
    case 4:
    case 8:
      return navScan(kEndKey, mods);
    case 5:
      return navScan(kPgUpKey, mods);
    case 6:
      return navScan(kPgDnKey, mods);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return functionScan(n - 10, mods);
  if (n >= 17 && n <= 21) return functionScan(n - 11, mods);
  if (n == 23 || n == 24) return functionScan(n - 12, mods);
  return 0;  // bracketed-paste marks, F13 and up: no key
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<uint8_t>(c));
}

void KeyDecoder::feed(uint8_t byte) {
  switch (state_) {
    case State::ground:
      ground(byte);
      break;
    case State::escape:
      escape(byte);
      break;
    case State::escapeTwice:
      escapeTwice(byte);
      break;
    case State::csi:
    case State::csiLinux:
    case State::ss3:
      sequence(byte);
      break;
    case State::utf8:
      utf8Continuation(byte);
      break;
    case State::mouse:
      mouseReport(byte);
      break;
  }
}

TerminalReply KeyDecoder::takeReply() {
  TerminalReply r = replies_.front();
  replies_.pop_front();
  return r;
}

KeyEvent KeyDecoder::take() {
  KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::endOfWait() {
  if (state_ == State::escape) {
    keys_.push_back(KeyEvent{key::kEscape, 0});
  } else if (state_ == State::escapeTwice) {
    keys_.push_back(KeyEvent{key::kEscape, 0});
    keys_.push_back(KeyEvent{key::kEscape, 0});
  } else if (state_ == State::ss3 && params_.empty()) {
    alt_ = true;  // ESC O alone is Alt+O
    emitChar('O');
  }
  state_ = State::ground;
  alt_ = false;
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == key::kEscape) {
    state_ = State::escape;
  } else if (byte == '\r' || byte == '\n') {
    keys_.push_back(KeyEvent{key::kEnter, 0});
  } else if (byte == 0x7F || byte == 0x08) {
    keys_.push_back(KeyEvent{key::kBackspace, 0});
  } else if (byte == 0) {
    // NUL (Ctrl-Space, or the pad after a telnet CR): no key.
  } else if (byte < 0x20) {
    keys_.push_back(KeyEvent{byte, 0});  // Tab and the Ctrl letters
  } else if (byte < 0x7F) {
    emitChar(byte);
  } else if (!utf8_) {
    if (byte == 0x9B) {
      startSequence(State::csi);
    } else if (byte == 0x8F) {
      startSequence(State::ss3);
    } else if (byte >= 0xA0) {
      emitUnicode(byte);
    }
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    codePoint_ = byte & 0x1F;
    continuations_ = 1;
    smallest_ = 0x80;
    state_ = State::utf8;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    codePoint_ = byte & 0x0F;
    continuations_ = 2;
    smallest_ = 0x800;
    state_ = State::utf8;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    codePoint_ = byte & 0x07;
    continuations_ = 3;
    smallest_ = 0x10000;
    state_ = State::utf8;
  } else {
    alt_ = false;  // a stray continuation or an invalid byte: no key
  }
}

void KeyDecoder::escape(uint8_t byte) {
  if (byte == '[') {
    startSequence(State::csi);
  } else if (byte == 'O') {
    startSequence(State::ss3);
  } else if (byte == key::kEscape) {
    state_ = State::escapeTwice;
  } else if (byte >= 0x20 && byte != 0x7F) {
    // ESC before a character is how terminals send Alt with it.
    state_ = State::ground;
    alt_ = true;
    ground(byte);
  } else {
    state_ = State::ground;  // Alt with Enter, Tab, Backspace...: no key
  }
}

// ESC ESC: Alt with a key whose own sequence starts with ESC (ESC ESC [ A is
// Alt+Up on some terminals), or Escape pressed twice.
void KeyDecoder::escapeTwice(uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    startSequence(byte == '[' ? State::csi : State::ss3);
    alt_ = true;
    return;
  }
  keys_.push_back(KeyEvent{key::kEscape, 0});  // the first was a lone Escape
  if (byte == key::kEscape) return;            // and the next two are still open
  state_ = State::escape;
  escape(byte);
}

void KeyDecoder::startSequence(State state) {
  state_ = state;
  params_.clear();
  intermediate_ = false;
}

void KeyDecoder::abandon(uint8_t byte) {
  state_ = State::ground;
  alt_ = false;
  ground(byte);
}

void KeyDecoder::sequence(uint8_t byte) {
  if (state_ == State::csiLinux) {
    state_ = State::ground;
    if (byte >= 'A' && byte <= 'E') {
      emitScan(functionScan(byte - 'A' + 1, 0));
    } else if (byte < 0x20 || byte >= 0x7F) {
      abandon(byte);
    }
    return;
  }
  if (state_ == State::csi && byte == '[' && params_.empty() && !intermediate_) {
    state_ = State::csiLinux;  // the Linux console's F1-F5: ESC [ [ A-E
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {
    if (params_.size() < kLongestParams) {
      params_.push_back(static_cast<char>(byte));
    } else {
      intermediate_ = true;  // too long to be a key: dropped at its end
    }
  } else if (byte == '$' && state_ == State::csi && !params_.empty() && !intermediate_) {
    state_ = State::ground;
    finishCsi(byte);  // rxvt's Shift with Insert, Delete, Home, ...: ESC [ 2 $
  } else if (byte >= 0x20 && byte <= 0x2F) {
    intermediate_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    State was = state_;
    state_ = State::ground;
    if (intermediate_) return;
    if (was == State::csi && params_.empty()) {
      // A mouse report with its coordinates as raw bytes: ESC [ M and three
      // (button, column, row); xterm's highlight tracking ends with ESC [ t
      // and two or ESC [ T and six. The forms with decimal parameters
      // (ESC [ < b;x;y M or m, and ESC [ b;x;y M) end here as a sequence
      // that is no key.
      if (byte == 'M') return startMouseReport(3);
      if (byte == 't') return startMouseReport(2);
      if (byte == 'T') return startMouseReport(6);
    }
    if (was == State::csi) {
      finishCsi(byte);
    } else {
      finishSs3(byte);
    }
  } else {
    abandon(byte);
  }
  if (state_ == State::ground) alt_ = false;
}

void KeyDecoder::finishCsi(uint8_t final) {
  if (final == 'c' && !params_.empty() && params_[0] == '>') {
    std::vector<int> nums = numbers(params_.substr(1));
    replies_.push_back(
        {TerminalReply::Kind::terminalType, nums[0], nums.size() > 1 ? nums[1] : -1});
    return;
  }
  if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;  // private: < = > ?
  std::vector<int> nums = numbers(params_);
  if (final == 'R' && nums.size() == 2 && nums[0] > 1 && nums[1] > 0) {
    replies_.push_back({TerminalReply::Kind::cursorPosition, nums[0], nums[1]});
    return;
  }
  int mods = modifiers(nums);
  if (alt_) mods |= kAlt;
  if (final >= 'a' && final <= 'd') final = static_cast<uint8_t>(final - 'a' + 'A');  // rxvt Shift
  if (uint8_t s = letterKeyScan(final, mods)) return emitScan(s);
  if (final == 'Z') return emitScan(scan::kShiftTab);
  if (final != '~' && final != '^' && final != '@' && final != '$') return;  // focus reports...
  // rxvt marks Ctrl with ^, Ctrl+Shift with @ and Shift with $.
  if (final == '^' || final == '@') mods |= kCtrl;
  if (final == '$' || final == '@') mods |= kShift;
  if (uint8_t s = tildeKeyScan(nums[0], mods)) emitScan(s);
}

void KeyDecoder::finishSs3(uint8_t final) {
  // Some terminals put the modifier straight after the O: ESC O 5 P.
  int mods = 0;
  std::vector<int> nums = numbers(params_);
  if (nums.back() > 1) mods = nums.back() - 1;
  if (alt_) mods |= kAlt;
  if (uint8_t s = letterKeyScan(final, mods)) return emitScan(s);
  alt_ = false;
  if (final == 'M') return keys_.push_back(KeyEvent{key::kEnter, 0});  // keypad Enter
  if (final == 'X') return emitChar('=');
  // The keypad in application mode: ESC O j-y are * + , - . / and 0-9.
  if (final >= 'j' && final <= 'y') emitChar(static_cast<uint8_t>("*+,-./0123456789"[final - 'j']));
}

void KeyDecoder::utf8Continuation(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    abandon(byte);  // a broken character: dropped, the byte read afresh
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--continuations_ > 0) return;
  state_ = State::ground;
  if (codePoint_ < smallest_ || codePoint_ > 0x10FFFF ||
      (codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF)) {
    alt_ = false;
    return;
  }
  emitUnicode(codePoint_);
}

void KeyDecoder::startMouseReport(int coordinates) {
  state_ = State::mouse;
  alt_ = false;
  mouse_ = MouseReport{};
  mouse_.coordinates = coordinates;
}

// Each coordinate is one byte, or, in the terminal's UTF-8 mouse mode, one
// UTF-8 character of one or two bytes. The report is read as UTF-8 while its
// bytes allow that, and as single bytes from the first byte that does not;
// a byte that fits neither reading (or a control byte, which no coordinate
// is) ends it and is read afresh. Where both readings fit, the report waits
// for its last UTF-8 byte; the end of the wait drops it.
void KeyDecoder::mouseReport(uint8_t byte) {
  MouseReport& m = mouse_;
  if (byte != 0 && byte < 0x20) {
    abandon(byte);
    return;
  }
  if (m.utf8) {
    if (m.inCharacter) {
      m.inCharacter = false;
      if ((byte & 0xC0) == 0x80) {
        ++m.characters;
      } else {
        m.utf8 = false;
      }
    } else if (byte < 0x80) {
      ++m.characters;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      m.inCharacter = true;  // coordinates up to 2015 need two bytes at most
    } else {
      m.utf8 = false;
    }
    if (!m.utf8 && m.bytes >= m.coordinates) {
      abandon(byte);  // the report was whole as single bytes
      return;
    }
  }
  ++m.bytes;
  if (m.utf8 ? m.characters == m.coordinates : m.bytes == m.coordinates) state_ = State::ground;
}

void KeyDecoder::emitUnicode(char32_t ch) {
  std::optional<uint8_t> pc = unicodeToPc(ch);
  if (pc && *pc >= 0x80) {
    emitChar(*pc);
  } else {
    alt_ = false;  // not in the PC set (or a control character): no key
  }
}

void KeyDecoder::emitChar(uint8_t ch) {
  if (alt_) {
    alt_ = false;
    if (uint8_t s = altScan(ch)) emitScan(s);
    return;
  }
  keys_.push_back(KeyEvent{ch, 0});
}

}  // namespace pf
