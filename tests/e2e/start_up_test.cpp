// SPDX-License-Identifier: MIT
// What the programs send and read on their way to the first frame: the
// terminal stays on its normal screen without a switch to the alternate one
// and back, the first frame clears it once, and the terminal description
// is read once.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "compiled_terminfo.h"
#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

struct FirstFrame {
  const char* name;
  const char* program;
  const char* shown;  // once this shows, the first frame is out
};

void PrintTo(const FirstFrame& f, std::ostream* os) { *os << f.name; }

const FirstFrame kFirstFrames[] = {
    {"Probe", TERMINAL_PROBE_BIN, "READY"},
    {"Game", PENTAFLASH_QUICK_BIN, "(Y/N)?"},
    {"Viewer", SHOWDOCS_BIN, "THIS IS THE"},
};

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class StartUp : public ::testing::TestWithParam<FirstFrame> {};

// xterm-256color's sequences: the alternate screen on and off (smcup,
// rmcup) and clearing (clear).
TEST_P(StartUp, NoScreenSwitchOneClearOneReadOfTheDescription) {
  const FirstFrame& f = GetParam();
  CompiledTerminfo terminfo("", "xterm-256color");
  ASSERT_TRUE(terminfo.ok());
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes are watched too: the kernel folds an event into the one before
  // it when the two are alike and unread, and an open always comes after a
  // close.
  ASSERT_GE(::inotify_add_watch(watch, terminfo.fileOf("xterm-256color").c_str(),
                                IN_OPEN | IN_CLOSE_NOWRITE),
            0);

  DataFolder folder;
  PtyOptions options;
  options.program = f.program;
  options.folder = folder.path.string();
  options.env = {terminfo.setting(), "ASAN_OPTIONS=detect_leaks=0"};
  PtyTerminal t(options);
  ASSERT_TRUE(t.waitForText(f.shown, 10000)) << t.screenText();
  const std::string sent = t.received();

  EXPECT_EQ(occurrences(sent, "\x1b[?1049h"), 0u) << "switched to the alternate screen";
  EXPECT_EQ(occurrences(sent, "\x1b[?1049l"), 0u) << "switched back from the alternate screen";
  EXPECT_EQ(occurrences(sent, "\x1b[H\x1b[2J"), 1u) << "times the terminal was cleared";
  EXPECT_FALSE(t.altScreen());

  int opens = 0;
  inotify_event events[16];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(inotify_event); ++i) {
      opens += (events[i].mask & IN_OPEN) != 0;
    }
  }
  ::close(watch);
  EXPECT_EQ(opens, 1) << "times the description was opened";

  t.send("\x03");
  t.waitExit(3000);
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
}

INSTANTIATE_TEST_SUITE_P(Programs, StartUp, ::testing::ValuesIn(kFirstFrames),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pf::e2e
