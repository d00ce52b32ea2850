// SPDX-License-Identifier: MIT
#include "launch/command_line.h"

#include <string_view>

namespace pf {

namespace {

// "dictiona, WORDS or TP"
std::string listOf(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The separator goes in front of each name but the first. With two names, i + 1 equals the
    // size at i = 1, so they are joined by "or" alone; an empty list gives an empty text.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The widest line of the help: an 80-column terminal shows it without
// wrapping (a line of exactly 80 would leave the cursor at the edge).
constexpr size_t kHelpWidth = 79;

// The text as lines of at most kHelpWidth characters, each starting with
// indent, broken at spaces (a word longer than a line, such as a long
// folder name, stands on a line of its own).
std::string wrapped(const std::string& text, const std::string& indent) {
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    std::string word = text.substr(start, space - start);
    // After the last word this is one past the end of the text, which still ends the loop.
    start = space + 1;
    // Two spaces in a row give an empty word; dropping it collapses runs of spaces into one.
    if (word.empty()) continue;
    // The 1 is the space before the word. With an indent of 2 and a line of 70, a word of 6 makes
    // 79 and stays, while one of 7 starts a new line. An empty line takes a word of any length, so
    // an over-long word never leaves a blank line before it.
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kHelpWidth) {
      out += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += indent + line + "\n";
  return out;
}

}  // namespace

CommandLine parseCommandLine(const ProgramDescription& program, int argc, const char* const* argv) {
  CommandLine line;
  // Arguments are judged from left to right and the first decisive one ends the loop: "x --help"
  // is a misuse, "--help x" shows the help. argv[0], the program's name, is skipped.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      line.action = CommandLine::Action::help;
      return line;
    }
    if (arg == "--version") {
      line.action = CommandLine::Action::version;
      return line;
    }
    // For a program that plays no tones this falls through to the misuse below, like any unknown
    // option.
    if (arg == "--mute" && program.takesMute) {
      line.mute = true;
      continue;
    }
    if (arg == "--bell" && program.takesMute) {
      line.bell = true;
      continue;
    }
    line.action = CommandLine::Action::misuse;
    // The size is tested before arg[0] is read, so an empty argument is handled too; it and a lone
    // "-" count as unexpected arguments, "-x" as an unknown option. The argument goes in raw:
    // startProgram passes the text through visibleText before printing it.
    line.problem = program.name + ": " +
                   (arg.size() > 1 && arg[0] == '-' ? "unknown option" : "unexpected argument") +
                   " '" + std::string(arg) + "'";
    return line;
  }
  return line;
}

std::string usageLine(const ProgramDescription& program) {
  return "Usage: " + program.name + (program.takesMute ? " [--mute] [--bell]" : "") +
         " [--help | --version]";
}

std::string helpText(const ProgramDescription& program, const std::string& folder,
                     const std::string& installed) {
  std::string text = usageLine(program) + "\n" + wrapped(program.summary, "") + "\nOptions:\n";
  if (program.takesMute)
    text +=
        "  --mute     play without sound: the audio device is not opened\n"
        "  --bell     ring the terminal's bell with each tone sequence too (tmux passes\n"
        "             it on to every attached terminal)\n";
  text +=
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\nFolder:\n";
  text += wrapped("The current folder when it holds any of " + listOf(program.ownFiles) +
                      " (in any letter case); otherwise the player's folder, "
                      "$XDG_DATA_HOME/pentaflash (~/.local/share/pentaflash when XDG_DATA_HOME "
                      "is unset or empty), made on the first run: a file it lacks is copied "
                      "from " +
                      installed + ", and a file already there is never replaced.",
                  "  ");
  // Not passed through wrapped, so a folder name with spaces in it stays in one piece.
  text += "  This run would use: " +
          (folder.empty() ? std::string("(no folder: neither XDG_DATA_HOME nor HOME is set)")
                          : folder) +
          "\n";
  return text;
}

std::string versionText(const ProgramDescription& program, const std::string& version) {
  return program.name + " " + version + "\n";
}

}  // namespace pf
