// SPDX-License-Identifier: MIT
// Letter answers to the game's yes/no questions: keys are read unechoed,
// "y" and "n" count as "Y" and "N", and every other key is dropped.
#pragma once

#include "console/console.h"

namespace pf {

// 'Y' for "y" or "Y", 'N' for "n" or "N", 0 for any other key.
char foldYesNo(int key);
// Reads one key as a whole: a key without a character (0 and then its scan
// code) comes back as 0, so its scan code is never taken for a letter.
int readWholeKey(Console& con);
// Reads keys until one folds to 'Y' or 'N' and returns that letter.
char readYesNo(Console& con);

}  // namespace pf
