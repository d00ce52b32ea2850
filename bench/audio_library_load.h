// SPDX-License-Identifier: MIT
// Which of the game's threads loads the audio library, and when: the game on
// ALSA's device under strace, which records each thread's openat and write
// calls with their times. The library (libasound) must be opened by a thread
// other than the main one, the tone player's, and only after the main thread
// has written its first frame, so that its load cannot delay that frame.
#pragma once

namespace pf::bench {

void audioLibraryLoad();

}  // namespace pf::bench
