// SPDX-License-Identifier: MIT
// The names of the keys as the programs read them: the codes of the keys
// with a control character, and the PC scan codes that a key without a
// character gives after its 0. The key decoder produces these values, the
// console and the programs compare keys with them.
#pragma once

#include <cstdint>

namespace pf {

namespace key {
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEscape = 27;
}  // namespace key

// PC scan codes of keys without a character, alone; with Ctrl or Alt held
// the editing keys and arrows have codes of their own (the key decoder's
// table), and the function keys count on from the first of their group.
namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;  // F1-F10 are 59-68
inline constexpr uint8_t kShiftF1 = 84;
inline constexpr uint8_t kCtrlF1 = 94;
inline constexpr uint8_t kAltF1 = 104;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kInsert = 82;
inline constexpr uint8_t kDelete = 83;
inline constexpr uint8_t kF11 = 133;  // F11 and F12 are 133-134
inline constexpr uint8_t kShiftF11 = 135;
inline constexpr uint8_t kCtrlF11 = 137;
inline constexpr uint8_t kAltF11 = 139;
}  // namespace scan

}  // namespace pf
