// SPDX-License-Identifier: MIT
// The game's four tone sequences. Each step changes the pitch directly, with
// no silence between steps; each returns with the speaker silent.
#pragma once

#include "console/console.h"

namespace pf {

void toneCorrect(Console& con);  // 988 Hz, 100 ms
void toneError(Console& con);    // four short falling tones and a low one, 500 ms
void toneFall(Console& con);     // 1800 ms falling run
void toneRise(Console& con);     // 1500 ms rising run

}  // namespace pf
