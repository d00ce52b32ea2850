// SPDX-License-Identifier: MIT
// The door to the terminfo description gives, for every capability the
// programs send, the very bytes curses makes of it (tiparm, then tputs for
// any padding): on real descriptions whose sequences take their parameters
// in the plain decimal forms, in character forms (vt52, the repeat), with
// arithmetic and conditions (the 256-colour ones) and with padding
// (vt100), and the flags and numbers curses reads by name. And a
// description loaded after another is the one asked.
#include "terminal/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

// Curses only here, to make the bytes the door is held to; its macros
// (lines, columns, ...) clash with ordinary names, so it comes last.
#include <curses.h>
#include <term.h>

namespace pf {
namespace {

using terminfo::Flag;
using terminfo::Num;
using terminfo::Str;

struct Capability {
  Str cap;
  const char* name;
  int parameters;
};

const std::vector<Capability> kCapabilities = {
    {Str::audibleBell, "bel", 0},     {Str::carriageReturn, "cr", 0},
    {Str::clearScreen, "clear", 0},   {Str::clearToEol, "el", 0},
    {Str::clearToEos, "ed", 0},       {Str::cursorAddress, "cup", 2},
    {Str::cursorHome, "home", 0},     {Str::cursorDown, "cud1", 0},
    {Str::cursorLeft, "cub1", 0},     {Str::cursorNormal, "cnorm", 0},
    {Str::cursorRight, "cuf1", 0},    {Str::columnAddress, "hpa", 1},
    {Str::rowAddress, "vpa", 1},      {Str::parmRight, "cuf", 1},
    {Str::parmLeft, "cub", 1},        {Str::parmDown, "cud", 1},
    {Str::parmUp, "cuu", 1},          {Str::eraseChars, "ech", 1},
    {Str::deleteChars, "dch", 1},     {Str::insertChars, "ich", 1},
    {Str::deleteLine, "dl1", 0},      {Str::insertLine, "il1", 0},
    {Str::repeatChar, "rep", 2},      {Str::cursorReport, "u7", 0},
    {Str::exitAttributes, "sgr0", 0}, {Str::bold, "bold", 0},
    {Str::reverse, "rev", 0},         {Str::blink, "blink", 0},
    {Str::origPair, "op", 0},         {Str::origColours, "oc", 0},
    {Str::foreground, "setaf", 1},    {Str::background, "setab", 1},
    {Str::oldForeground, "setf", 1},  {Str::oldBackground, "setb", 1},
    {Str::colourPair, "scp", 1},
};

std::string* collected = nullptr;
int collect(int c) {
  collected->push_back(static_cast<char>(c));
  return c;
}

// What curses sends for the capability with these parameters.
std::string cursesBytes(const char* name, int parameters, int p1, int p2) {
  const char* text = tigetstr(const_cast<char*>(name));
  std::string out;
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return out;
  if (parameters > 0) text = tiparm(text, p1, p2);
  collected = &out;
  tputs(text, 1, collect);
  collected = nullptr;
  return out;
}

bool loadDescription(const char* type) {
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  bool ok = terminfo::load(type, devNull);
  ::close(devNull);
  return ok;
}

class TerminfoOn : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminfoOn, EveryCapabilityGivesCursesBytes) {
  if (!loadDescription(GetParam())) GTEST_SKIP() << "no description of " << GetParam();
  // Parameters from the smallest to past the field's and the colours'
  // ranges, on both sides of the colour sequences' bounds (8, 16), and a
  // character for the repeat.
  const std::vector<std::pair<int, int>> values = {{0, 0},    {1, 0},   {0, 1},   {7, 8},
                                                   {8, 7},    {15, 16}, {16, 15}, {24, 79},
                                                   {99, 100}, {255, 7}, {'x', 3}};
  for (const Capability& c : kCapabilities) {
    if (c.parameters == 0) {
      EXPECT_EQ(terminfo::bytes(c.cap), cursesBytes(c.name, 0, 0, 0)) << c.name;
      continue;
    }
    for (auto [p1, p2] : values)
      EXPECT_EQ(terminfo::bytes(c.cap, p1, p2), cursesBytes(c.name, c.parameters, p1, p2))
          << c.name << "(" << p1 << ", " << p2 << ")";
  }
  // The flags and numbers as curses reads them by name (a number absent or
  // cancelled is -1; pairs reach 65536).
  const std::vector<std::pair<Flag, const char*>> flags = {{Flag::autoRightMargin, "am"},
                                                           {Flag::eatNewlineGlitch, "xenl"},
                                                           {Flag::backColourErase, "bce"}};
  for (auto [cap, name] : flags)
    EXPECT_EQ(terminfo::flag(cap), tigetflag(const_cast<char*>(name)) > 0) << name;
  const std::vector<std::pair<Num, const char*>> numbers = {{Num::colours, "colors"},
                                                            {Num::pairs, "pairs"},
                                                            {Num::noColourVideo, "ncv"},
                                                            {Num::magicCookieGlitch, "xmc"}};
  for (auto [cap, name] : numbers)
    EXPECT_EQ(terminfo::number(cap), std::max(tigetnum(const_cast<char*>(name)), -1)) << name;
  terminfo::unload();
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TerminfoOn,
                         ::testing::Values("xterm-256color", "screen", "linux", "vt100", "vt52",
                                           "ansi", "rxvt-unicode", "tmux-256color", "sun",
                                           "screen-256color", "cons25", "Eterm-color", "mach-color",
                                           "wsvt25", "xterm-xfree86", "pcansi"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(Terminfo, ADescriptionLoadedAfterAnotherIsTheOneAsked) {
  if (!loadDescription("xterm-256color")) GTEST_SKIP() << "no xterm-256color";
  std::string xterm = terminfo::bytes(Str::cursorAddress, 4, 9);
  EXPECT_EQ(xterm, "\x1b[5;10H");
  terminfo::unload();
  ASSERT_TRUE(loadDescription("vt52"));
  EXPECT_EQ(terminfo::bytes(Str::cursorAddress, 4, 9), "\x1bY$)");
  EXPECT_FALSE(terminfo::has(Str::foreground));
  terminfo::unload();
  EXPECT_FALSE(terminfo::loaded());
  EXPECT_FALSE(terminfo::has(Str::cursorAddress));
  EXPECT_EQ(terminfo::bytes(Str::cursorAddress, 4, 9), "");
}

}  // namespace
}  // namespace pf
