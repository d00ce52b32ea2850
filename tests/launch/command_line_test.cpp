// SPDX-License-Identifier: MIT
#include "launch/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pf {
namespace {

// The third value decides whether a program takes --mute and --bell. The last list holds the file
// names that its help joins as "dictiona, WORDS or TP". The tests below spell these names out in
// full, so a change here has to be made there too.
const ProgramDescription kGame{"pentaflash", "A game.", true, {"dictiona", "WORDS", "TP"}};
const ProgramDescription kViewer{"showdocs", "A viewer.", false, {"readme.txt"}};

// Puts the program's name in front as argv[0], so an empty list still gives a count of 1. No null
// pointer follows the last argument, as one would in main's argv, so the parser has to stop by the
// count.
CommandLine parse(const ProgramDescription& program, std::vector<const char*> args) {
  args.insert(args.begin(), program.name.c_str());
  return parseCommandLine(program, static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ReadsTheOptions) {
  using Action = CommandLine::Action;
  struct Case {
    const ProgramDescription* program;
    std::vector<const char*> args;
    Action action;
    bool mute;
    std::string problem;
    // Stands last and has a default, so that rows of five values expect no bell.
    bool bell = false;
  };
  // Arguments are read from left to right, and the first one that settles the action ends the
  // reading: "--help --bogus" is help without a problem, while "--mute x --help" is misuse with
  // mute already set. A lone "-" counts as an argument, not as an option.
  const Case cases[] = {
      {&kGame, {}, Action::run, false, ""},
      {&kGame, {"--mute"}, Action::run, true, ""},
      {&kGame, {"--mute", "--mute"}, Action::run, true, ""},
      {&kGame, {"--bell"}, Action::run, false, "", true},
      {&kGame, {"--bell", "--mute"}, Action::run, true, "", true},
      {&kGame, {"--Bell"}, Action::misuse, false, "pentaflash: unknown option '--Bell'"},
      {&kGame, {"--help"}, Action::help, false, ""},
      {&kGame, {"--version"}, Action::version, false, ""},
      {&kGame, {"--mute", "--help"}, Action::help, true, ""},
      {&kGame, {"--help", "--bogus"}, Action::help, false, ""},
      {&kGame, {"--bogus"}, Action::misuse, false, "pentaflash: unknown option '--bogus'"},
      {&kGame, {"-h"}, Action::misuse, false, "pentaflash: unknown option '-h'"},
      {&kGame, {"--Mute"}, Action::misuse, false, "pentaflash: unknown option '--Mute'"},
      {&kGame, {"TP"}, Action::misuse, false, "pentaflash: unexpected argument 'TP'"},
      {&kGame, {"-"}, Action::misuse, false, "pentaflash: unexpected argument '-'"},
      {&kGame,
       {"--mute", "x", "--help"},
       Action::misuse,
       true,
       "pentaflash: unexpected argument 'x'"},
      // The viewer plays no tone and has no --mute.
      {&kViewer, {"--mute"}, Action::misuse, false, "showdocs: unknown option '--mute'"},
      {&kViewer, {"--bell"}, Action::misuse, false, "showdocs: unknown option '--bell'"},
      {&kViewer, {"--version"}, Action::version, false, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Only the failure messages use this; without it they would not tell which row failed.
    for (const char* arg : c.args) shown += std::string(" ") + arg;
    CommandLine line = parse(*c.program, c.args);
    EXPECT_EQ(line.action, c.action) << c.program->name << shown;
    EXPECT_EQ(line.mute, c.mute) << c.program->name << shown;
    EXPECT_EQ(line.bell, c.bell) << c.program->name << shown;
    EXPECT_EQ(line.problem, c.problem) << c.program->name << shown;
  }
}

TEST(CommandLine, UsageNamesOnlyTheProgramsOwnOptions) {
  EXPECT_EQ(usageLine(kGame), "Usage: pentaflash [--mute] [--bell] [--help | --version]");
  EXPECT_EQ(usageLine(kViewer), "Usage: showdocs [--help | --version]");
}

TEST(CommandLine, HelpSaysWhereTheProgramPlays) {
  std::string help =
      helpText(kGame, "/home/ann/.local/share/pentaflash", "/usr/share/games/pentaflash");
  // Searching backwards from position 0 can match only at the very start, so 0 means that the help
  // opens with the usage line and the summary.
  EXPECT_EQ(help.rfind(usageLine(kGame) + "\nA game.\n", 0), 0u) << help;
  for (const char* part : {"--mute", "--bell", "--help", "--version", "dictiona, WORDS or TP",
                           "$XDG_DATA_HOME/pentaflash", "/usr/share/games/pentaflash",
                           "This run would use: /home/ann/.local/share/pentaflash\n"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
  }
  // The options fit a terminal of 80 columns.
  size_t options = help.find("Options:\n");
  ASSERT_NE(options, std::string::npos) << help;
  // Ends at the empty line that closes the options, where the newline stands at start itself.
  // "Options:" gives a length of 8, and the next line starts 9 further on.
  for (size_t start = options, end; (end = help.find('\n', start)) != start; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  std::string viewerHelp = helpText(kViewer, "", "/opt/share/pentaflash");
  // The tone options must stay out of the viewer's help as well as its parsing.
  EXPECT_EQ(viewerHelp.find("--mute"), std::string::npos) << viewerHelp;
  EXPECT_EQ(viewerHelp.find("--bell"), std::string::npos) << viewerHelp;
  EXPECT_NE(viewerHelp.find("neither XDG_DATA_HOME nor HOME"), std::string::npos) << viewerHelp;
}

// An 80-column terminal shows each line of the help without wrapping it,
// for the folders a player meets.
TEST(CommandLine, HelpLinesFitAnEightyColumnTerminal) {
  // Its summary has 102 characters and so must wrap, which those of the other two never need.
  const ProgramDescription longSummary{
      "pentaflash-quick",
      "A word-spotting party game for two teams sharing one keyboard and one 80x25 screen, "
      "at a quicker pace.",
      true,
      {"dictiona", "WORDS", "TP"}};
  for (const ProgramDescription* program : {&kGame, &kViewer, &longSummary}) {
    std::string help = helpText(*program, "/home/annabelle/.local/share/pentaflash",
                                "/usr/local/share/games/pentaflash");
    size_t start = 0;
    while (start < help.size()) {
      size_t end = help.find('\n', start);
      // The last line needs its newline too. Going on without one would wrap start round to 0 and
      // read the help again without end.
      ASSERT_NE(end, std::string::npos) << help;
      EXPECT_LE(end - start, 79u) << "\"" << help.substr(start, end - start) << "\"";
      start = end + 1;
    }
    // The wrapping keeps every word of the summary and the folders whole.
    std::string joined = help;
    // Undoes the wrapping: a break between words becomes the single space it replaced, while a
    // break inside a word or an indented next line leaves a space too many and the search fails.
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    for (const std::string& part :
         {program->summary, std::string("/usr/local/share/games/pentaflash,"),
          std::string("$XDG_DATA_HOME/pentaflash")})
      EXPECT_NE(joined.find(part), std::string::npos) << part << "\n" << help;
  }
}

TEST(CommandLine, VersionIsTheNameAndTheNumber) {
  // The newline is part of this text, whereas usageLine returns none.
  EXPECT_EQ(versionText(kGame, "1.2.3"), "pentaflash 1.2.3\n");
}

}  // namespace
}  // namespace pf
