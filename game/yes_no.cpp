// SPDX-License-Identifier: MIT
#include "game/yes_no.h"

namespace pf {

char foldYesNo(int key) {
  if (key == 'y' || key == 'Y') return 'Y';
  if (key == 'n' || key == 'N') return 'N';
  return 0;
}

int readWholeKey(Console& con) {
  int key = con.readKey();
  if (key == 0) con.readKey();  // the scan code that follows it
  return key;
}

char readYesNo(Console& con) {
  for (;;) {
    char answer = foldYesNo(readWholeKey(con));
    if (answer != 0) return answer;
  }
}

}  // namespace pf
