// SPDX-License-Identifier: MIT
// The two pacings of the game. Each program is built with one of them; the
// game's operations read every pause, tone and drawing choice that differs
// between the two from here.
#pragma once

namespace pf {

struct PacingProfile {
  const char* name;
  // Board drawing: standard draws a round's first letter white on cyan and
  // pauses 7000 - 1000 x round ms inside each later deal; quick draws every
  // cell alike and pauses 1500 - dealCounter ms after each deal.
  bool pauseInsideDeal;
  int roundIntroPauseMs;   // after each write of the round intro's stream
  int rejectionHoldMs;     // after a length, board or repeat rejection
  bool longFanfare;        // ten-word bonus: six tones, else three
  int tenWordBonusHoldMs;  // after the ten-word fanfare
  int pointValueHoldMs;    // after the doubled/tripled notice
  int afterNoticesMs;      // after the end-of-round notices
  int bonusAnnounceRises;  // rising tones before the bonus-round announcement
  bool bonusEndFanfare;    // toneRise and 200 ms at the end of the bonus round
  int topTenHoldMs;        // after the end-of-game table
  int titleBurstPauseMs;   // after each colour burst of the title

  static const PacingProfile standard;
  static const PacingProfile quick;

  bool isStandard() const { return pauseInsideDeal; }
};

inline constexpr PacingProfile PacingProfile::standard{
    .name = "standard",
    .pauseInsideDeal = true,
    .roundIntroPauseMs = 1000,
    .rejectionHoldMs = 10000,
    .longFanfare = true,
    .tenWordBonusHoldMs = 10000,
    .pointValueHoldMs = 9000,
    .afterNoticesMs = 1000,
    .bonusAnnounceRises = 3,
    .bonusEndFanfare = true,
    .topTenHoldMs = 500,
    .titleBurstPauseMs = 700,
};
inline constexpr PacingProfile PacingProfile::quick{
    .name = "quick",
    .pauseInsideDeal = false,
    .roundIntroPauseMs = 200,
    .rejectionHoldMs = 0,
    .longFanfare = false,
    .tenWordBonusHoldMs = 0,
    .pointValueHoldMs = 0,
    .afterNoticesMs = 3500,
    .bonusAnnounceRises = 1,
    .bonusEndFanfare = false,
    .topTenHoldMs = 0,
    .titleBurstPauseMs = 0,
};

}  // namespace pf
