// SPDX-License-Identifier: MIT
#include "console/tones.h"

namespace pf {

namespace {
// Only waits: the tone goes on until the caller's next soundOn or soundOff.
void holdTone(Console& con) { con.delayMs(300); }
void holdToneShort(Console& con) { con.delayMs(50); }
void holdToneThenStop(Console& con) {
  con.delayMs(300);
  con.soundOff();
}
}  // namespace

void toneCorrect(Console& con) {
  con.soundOn(988);
  con.delayMs(100);
  con.soundOff();
}

void toneError(Console& con) {
  for (int hz : {861, 767, 683, 645}) {
    con.soundOn(hz);
    holdToneShort(con);
  }
  // Four tones of 50 ms and this one of 300 ms make 500 ms.
  con.soundOn(512);
  holdToneThenStop(con);
}

void toneFall(Console& con) {
  for (int hz : {767, 683, 645, 575}) {
    con.soundOn(hz);
    holdTone(con);
  }
  con.soundOn(512);
  holdTone(con);
  // The second hold makes the last tone 600 ms: 4 * 300 + 600 = 1800.
  holdTone(con);
  con.soundOff();
}

void toneRise(Console& con) {
  for (int hz : {512, 575, 683, 767, 861}) {
    con.soundOn(hz);
    holdTone(con);
  }
  con.soundOff();
}

}  // namespace pf
