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

inline constexpr PacingProfile PacingProfile::standard{"standard", true, 1000, 10000, true, 10000,
                                                       9000,       1000, 3,    true,  500,  700};
inline constexpr PacingProfile PacingProfile::quick{"quick", false, 200, 0,     false, 0,
                                                    0,       3500,  1,   false, 0,     0};

}  // namespace pf
