// SPDX-License-Identifier: MIT
// The door to the terminfo description gives, for every capability the
// programs send, the very bytes curses makes of it (tiparm, then tputs for
// any padding), and the flags and numbers curses reads by name: on every
// description installed, each loaded where curses loads it and only there.
// Each capability is found at curses' own place for it, the command
// character is the one CC names as with curses, and a description loaded
// after another is the one asked.
#include "terminal/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compiled_fixture.h"
#include "curses_oracle.h"
#include "support/case_name.h"
#include "terminal/terminfo_database.h"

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
    {Str::colourPair, "scp", 1},      {Str::initialisePair, "initp", 0},
};
const std::vector<std::pair<Flag, const char*>> kFlags = {{Flag::autoRightMargin, "am"},
                                                          {Flag::eatNewlineGlitch, "xenl"},
                                                          {Flag::backColourErase, "bce"}};
const std::vector<std::pair<Num, const char*>> kNumbers = {{Num::colours, "colors"},
                                                           {Num::pairs, "pairs"},
                                                           {Num::noColourVideo, "ncv"},
                                                           {Num::magicCookieGlitch, "xmc"}};

bool loadDescription(const char* type) {
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  bool ok = terminfo::load(type, devNull);
  ::close(devNull);
  return ok;
}

// Expects the door's current description to give curses' current one's
// bytes for every capability, with parameters from the smallest to past
// the field's and the colours' ranges, on both sides of the colour
// sequences' bounds (8, 16), and a character for the repeat; and its
// flags and numbers.
void expectCursesBytes(const std::string& what) {
  const std::vector<std::pair<int, int>> values = {{0, 0},    {1, 0},   {0, 1},   {7, 8},
                                                   {8, 7},    {15, 16}, {16, 15}, {24, 79},
                                                   {99, 100}, {255, 7}, {'x', 3}};
  for (const Capability& c : kCapabilities) {
    EXPECT_EQ(terminfo::has(c.cap), test::cursesHas(c.name)) << what << ": " << c.name;
    if (c.parameters == 0) {
      EXPECT_EQ(terminfo::bytes(c.cap), test::cursesBytes(c.name, 0, 0, 0))
          << what << ": " << c.name;
      continue;
    }
    for (auto [p1, p2] : values)
      EXPECT_EQ(terminfo::bytes(c.cap, p1, p2), test::cursesBytes(c.name, c.parameters, p1, p2))
          << what << ": " << c.name << "(" << p1 << ", " << p2 << ")";
  }
  for (auto [cap, name] : kFlags)
    EXPECT_EQ(terminfo::flag(cap), test::cursesFlag(name)) << what << ": " << name;
  for (auto [cap, name] : kNumbers)
    EXPECT_EQ(terminfo::number(cap), test::cursesNumber(name)) << what << ": " << name;
}

TEST(Terminfo, EachCapabilityStandsAtCursesPlaceForIt) {
  for (const Capability& c : kCapabilities) {
    terminfo::Place place = terminfo::placeOf(c.cap);
    EXPECT_STREQ(place.name, c.name);
    EXPECT_EQ(test::cursesStringName(place.index), c.name) << "at " << place.index;
  }
  for (auto [cap, name] : kFlags) {
    EXPECT_STREQ(terminfo::placeOf(cap).name, name);
    EXPECT_EQ(test::cursesFlagName(terminfo::placeOf(cap).index), name);
  }
  for (auto [cap, name] : kNumbers) {
    EXPECT_STREQ(terminfo::placeOf(cap).name, name);
    EXPECT_EQ(test::cursesNumberName(terminfo::placeOf(cap).index), name);
  }
}

class TerminfoOn : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminfoOn, EveryCapabilityGivesCursesBytes) {
  test::ScopedVariable noCommandCharacter("CC", std::nullopt);
  test::CursesDescription curses(GetParam());
  if (!curses.loaded()) GTEST_SKIP() << "no description of " << GetParam();
  ASSERT_TRUE(loadDescription(GetParam()));
  expectCursesBytes(GetParam());
  terminfo::unload();
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TerminfoOn,
                         ::testing::Values("xterm-256color", "screen", "linux", "vt100", "vt52",
                                           "ansi", "rxvt-unicode", "tmux-256color", "sun",
                                           "screen-256color", "cons25", "Eterm-color", "mach-color",
                                           "wsvt25", "xterm-xfree86", "pcansi"),
                         [](const auto& info) { return test::identifierOf(info.param); });

// Every description installed, a folder (of the types' first character) at
// a time: the door loads each one curses loads and no other, with curses'
// bytes, flags and numbers; and the reader reads every standard
// capability as curses does.
class EveryInstalledDescription : public ::testing::TestWithParam<char> {};

TEST_P(EveryInstalledDescription, IsReadAsCursesReadsIt) {
  test::ScopedVariable noCommandCharacter("CC", std::nullopt);
  bool any = false;
  for (const char* root : {"/lib/terminfo", "/usr/share/terminfo"}) {
    std::filesystem::path folder = std::filesystem::path(root) / std::string(1, GetParam());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) continue;
    // The search starts in the description's own folder.
    test::ScopedVariable terminfo("TERMINFO", root);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string type = entry.path().filename().string();
      std::string what = std::string(root) + "/" + GetParam() + "/" + type;
      any = true;
      test::CursesDescription curses(type.c_str());
      ASSERT_EQ(loadDescription(type.c_str()), curses.loaded()) << what;
      if (!curses.loaded()) continue;
      expectCursesBytes(what);
      terminfo::unload();
      auto ours = terminfo::findDescription(type, terminfo::currentEnvironment());
      ASSERT_TRUE(ours.has_value()) << what;
      test::expectSameAsCurses(*ours, what);
    }
  }
  EXPECT_TRUE(any) << "no description starts with " << GetParam();
}

// The folders of first characters that hold a description.
std::vector<char> installedFolders() {
  std::vector<char> folders;
  for (const char* root : {"/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
      std::string name = entry.path().filename().string();
      if (name.size() == 1 && std::find(folders.begin(), folders.end(), name[0]) == folders.end())
        folders.push_back(name[0]);
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::string folderName(const ::testing::TestParamInfo<char>& info) {
  return std::string(1, info.param) +
         (std::isupper(static_cast<unsigned char>(info.param)) ? "_upper" : "");
}

INSTANTIATE_TEST_SUITE_P(Folders, EveryInstalledDescription,
                         ::testing::ValuesIn(installedFolders()), folderName);

TEST(Terminfo, TheCommandCharacterIsTheOneCcNamesAsCursesHasIt) {
  // tek4024's strings start with its command character, ^_.
  test::ScopedVariable replacement("CC", "!");
  test::CursesDescription curses("tek4024");
  if (!curses.loaded()) GTEST_SKIP() << "no description of tek4024";
  ASSERT_TRUE(loadDescription("tek4024"));
  EXPECT_EQ(terminfo::bytes(Str::clearScreen).substr(0, 4), "!era");
  expectCursesBytes("tek4024 with CC=!");
  terminfo::unload();
}

TEST(Terminfo, ADescriptionLoadedAfterAnotherIsTheOneAsked) {
  if (!loadDescription("xterm-256color")) GTEST_SKIP() << "no xterm-256color";
  std::string xterm = terminfo::bytes(Str::cursorAddress, 4, 9);
  EXPECT_EQ(xterm, "\x1b[5;10H");
  ASSERT_TRUE(loadDescription("vt52"));
  EXPECT_EQ(terminfo::bytes(Str::cursorAddress, 4, 9), "\x1bY$)");
  EXPECT_FALSE(terminfo::has(Str::foreground));
  // vt100's padding is stripped by curses, set up on vt100 and not on a
  // description loaded before.
  ASSERT_TRUE(loadDescription("vt100"));
  EXPECT_EQ(terminfo::bytes(Str::cursorAddress, 4, 9), "\x1b[5;10H");
  terminfo::unload();
  EXPECT_FALSE(terminfo::loaded());
  EXPECT_FALSE(terminfo::has(Str::cursorAddress));
  EXPECT_EQ(terminfo::bytes(Str::cursorAddress, 4, 9), "");
}

}  // namespace
}  // namespace pf
