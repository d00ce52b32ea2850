// SPDX-License-Identifier: MIT
#include "audio_library_load.h"

#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>

#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

namespace {

constexpr const char* kStrace = "/usr/bin/strace";
// Looked for anywhere in an openat record, so the directory the loader takes it from does not
// matter.
constexpr const char* kLibrary = "libasound.so.2";

// One call in strace's record (-f -ttt): the thread, its time, the call.
struct Call {
  long thread = 0;
  double seconds = 0;
  std::string text;
};

// Splits a record such as "4711 10.020000 write(1, ..." into thread 4711, 10.02 seconds and the
// rest of the line. A line that does not begin with two numbers gives nullopt, and the caller
// skips it.
std::optional<Call> parse(const std::string& line) {
  std::istringstream in(line);
  Call c;
  if (!(in >> c.thread >> c.seconds)) return std::nullopt;
  std::getline(in, c.text);
  return c;
}

}  // namespace

void audioLibraryLoad() {
  const std::string figure =
      "The audio library's load, " + audioName(Audio::dummy) + " (strace -f)";
  const std::string target = "by the tone thread, after the first frame";
  if (::access(kStrace, X_OK) != 0) {
    add(figure, "not measured (no strace)", target);
    return;
  }
  progress("start-up: which thread loads the audio library (strace)");
  GameFolder folder;
  std::string record = folder.file("strace").string();
  e2e::PtyOptions options = optionsFor(PENTAFLASH_BIN, folder);
  options.env = audioSettings(Audio::dummy, folder);
  // -f follows the threads the game starts, -ttt stamps each call with absolute seconds so that
  // two calls can be subtracted, and -o keeps the record off the terminal, where the title is
  // looked for.
  options.prefix = {kStrace, "-f", "-ttt", "-e", "trace=openat,write", "-o", record};
  e2e::PtyTerminal t(options);
  require(t.waitUntil(
              [&] { return t.row(20).find("WOULD YOU LIKE INSTRUCTIONS") != std::string::npos; },
              10000),
          "no title under strace", t);
  // The tone thread opens the device once the first frame is out.
  t.pump(1500);
  // The game has to end before the record is read, so that strace has finished writing it.
  t.send("!");
  if (!t.waitExit(10000)) throw Failure("the game did not end under strace\n" + t.screenText());

  std::istringstream lines(readFile(record));
  std::optional<Call> firstFrame, load;
  long main = 0;
  for (std::string line; std::getline(lines, line);) {
    std::optional<Call> c = parse(line);
    if (!c) continue;
    if (main == 0) main = c->thread;  // the first traced: the program's own
    // The comma after the 1 keeps out descriptors such as 10. Only the main thread's first write
    // to standard output counts as the frame.
    if (!firstFrame && c->thread == main && c->text.find("write(1,") != std::string::npos)
      firstFrame = c;
    if (!load && c->text.find("openat(") != std::string::npos &&
        c->text.find(kLibrary) != std::string::npos)
      load = c;
  }
  if (!firstFrame) throw Failure("strace recorded no frame of the game");
  if (!load) {
    add(figure, std::string(kLibrary) + " never opened", target, "", false);
    return;
  }
  // A frame at 10.020 s and a load at 10.065 s give 45.0 ms "after"; a negative difference is
  // printed as "before". The target is met only when another thread did the load and it came later
  // than the frame.
  bool otherThread = load->thread != main;
  double afterMs = (load->seconds - firstFrame->seconds) * 1000;
  add(figure,
      std::string(kLibrary) + " opened by thread " + std::to_string(load->thread) +
          (otherThread ? " (not the main thread " : " (the main thread ") + std::to_string(main) +
          "), " + fixed(afterMs, 1) + " ms " + (afterMs >= 0 ? "after" : "before") +
          " the main thread wrote its first frame",
      target, "", otherThread && afterMs > 0);
}

}  // namespace pf::bench
