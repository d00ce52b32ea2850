// SPDX-License-Identifier: MIT
// The colours of the PC text screen by number: 0-15 for text, 0-7 for
// backgrounds (a background keeps only its low three bits); a text colour
// plus 128 blinks.
#pragma once

namespace pf {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
// The background of a framed box's shadow: 8 keeps only its low three bits
// as a background, so it shows black.
inline constexpr int kShadow = 8;
inline constexpr int kBlink = 128;
inline constexpr int kBlinkingMagenta = kBlink + kMagenta;
inline constexpr int kBlinkingYellow = kBlink + kYellow;
inline constexpr int kBlinkingWhite = kBlink + kWhite;

}  // namespace pf
