// SPDX-License-Identifier: MIT
// Each way a program ends, run for real, and the exit status it gives: the
// program's man page lists that status in its EXIT STATUS section.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "captured_run.h"
#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// The numbers a man page's EXIT STATUS section lists: those on the tag
// line of each of its items (".TP" then ".B 5, 101, 106").
std::set<int> listedStatuses(const std::string& page) {
  std::istringstream in(readFile(fs::path(PENTAFLASH_BUILD_DIR) / "man/man6" / page));
  std::set<int> listed;
  bool inSection = false, tag = false;
  for (std::string line; std::getline(in, line);) {
    // Each section heading switches the flag on or off, so numbers after the next .SH are not
    // collected.
    if (line.rfind(".SH", 0) == 0) inSection = line.find("EXIT STATUS") != std::string::npos;
    if (!inSection) continue;
    // tag still describes the previous line here, since it is updated at the end of the loop; only
    // the line right after ".TP" is searched for numbers.
    if (tag) {
      for (size_t i = 0; i < line.size();) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
          ++i;
          continue;
        }
        // Takes a whole run of digits at once, so ".B 5, 101, 106" gives 5, 101 and 106 and not
        // single digits.
        size_t end = i;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        listed.insert(std::stoi(line.substr(i, end - i)));
        i = end;
      }
    }
    tag = line == ".TP";
  }
  return listed;
}

// One row of the table: how to prepare the folder, how to run the program and which status must
// come out. Whether keys is set chooses between a terminal and a captured run.
struct Ending {
  std::string name;
  std::string program;  // as built
  std::string page;     // its man page
  // Changes the delivered files of the folder the program runs in.
  std::function<void(const fs::path&)> files;
  // Drives the program in its terminal up to its end; nullopt: the program
  // runs without a terminal, with these arguments.
  std::function<bool(PtyTerminal&)> keys;
  std::vector<std::string> args;
  // Used only for runs in a terminal; the captured run does not pass it on, so a row without keys
  // must leave it empty.
  std::vector<std::string> prefix;  // runs the program through this
  int status;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

// For rows that keep the delivered files. The test calls files without checking it, and calling an
// empty std::function throws, so nullptr would not do here.
void none(const fs::path&) {}

// Sends nothing when the text does not appear within 15 seconds, so a chain of these joined by &&
// stops at the first screen that is missing.
bool sends(PtyTerminal& t, const std::string& wait, const std::string& keys) {
  if (!t.waitForText(wait, 15000)) return false;
  t.send(keys);
  return true;
}

// Into the first round, then the top-ten command.
bool showTopTen(PtyTerminal& t) {
  return startGame(t, "ANN", "BOB") && sends(t, "press ENTER to begin ROUND 1", "\r") &&
         sends(t, "PUSH YOUR BUTTON", "$");
}

// A word made of letters on the board, not in the dictionary, added to it.
bool addAWord(PtyTerminal& t) {
  if (!startGame(t, "ANN", "BOB") || !sends(t, "press ENTER to begin ROUND 1", "\r")) return false;
  const std::string dictionary = readFile(fs::path(PENTAFLASH_DATA_DIR) / "dictiona");
  std::string word;
  if (!t.waitUntil(
          [&] {
            // Worked out afresh at each poll, because the board gains letters as they are dealt.
            // While the prompt is absent from row 2 the word is emptied, so a word from an earlier
            // poll cannot end the wait.
            word = t.row(2).find("PUSH YOUR BUTTON") == std::string::npos
                       ? ""
                       : unknownWordFrom(boardLetters(t), dictionary);
            return !word.empty();
          },
          60000))
    return false;
  t.send("a");
  // Returns as soon as the answer is sent; how the program ends after that is left to the test's
  // waitExit.
  return sends(t, "ENTER WORD", word + "\r") && sends(t, "SHOULD I ADD IT?", "y");
}

const std::string kGame = PENTAFLASH_QUICK_BIN;
const std::string kViewer = SHOWDOCS_BIN;

std::vector<Ending> endings() {
  // The old file goes first, as create_symlink fails on an existing name. A target such as
  // "WORDS/TP" leads through a regular file, so opening it fails differently from a file that is
  // simply missing. The inner lambda copies its captures because it outlives this call.
  auto link = [](const char* name, const char* to) {
    return [=](const fs::path& folder) {
      fs::remove(folder / name);
      fs::create_symlink(to, folder / name);
    };
  };
  // The name still exists but is a directory, so it cannot be read as a file.
  auto folderAs = [](const char* name) {
    return [=](const fs::path& folder) {
      fs::remove(folder / name);
      fs::create_directory(folder / name);
    };
  };
  auto removed = [](const char* name) {
    return [=](const fs::path& folder) { fs::remove(folder / name); };
  };
  // Waits for the screen to settle, not for a given text, and reports success regardless; a wrong
  // number of pages shows only when the program does not end in time or ends with another status.
  auto viewerPages = [](int pages) {
    return [=](PtyTerminal& t) {
      for (int i = 0; i < pages; ++i) {
        t.settle(200, 2000);
        t.send("\r");
      }
      return true;
    };
  };
  // Fields follow the order of Ending: name, program, page, files, keys, args, prefix, status.
  // Names become parts of test names, so they must be unique and made of letters and digits. The
  // prlimit row allows files of zero bytes, so the game cannot write the dictionary with the added
  // word.
  return {
      {"GameQuitAtTheTitle",
       kGame,
       "pentaflash.6",
       none,
       [](PtyTerminal& t) { return sends(t, "WOULD YOU LIKE INSTRUCTIONS", "!"); },
       {},
       {},
       0},
      {"GameWithoutATerminal", kGame, "pentaflash.6", none, nullptr, {}, {}, 1},
      {"GameMisused", kGame, "pentaflash.6", none, nullptr, {"--bogus"}, {}, 2},
      {"GameTopTenMissing", kGame, "pentaflash.6", removed("TP"), showTopTen, {}, {}, 2},
      {"GameTopTenThroughAFile",
       kGame,
       "pentaflash.6",
       link("TP", "WORDS/TP"),
       showTopTen,
       {},
       {},
       3},
      {"GameTopTenAFolder", kGame, "pentaflash.6", folderAs("TP"), showTopTen, {}, {}, 5},
      {"GameTopTenScoreNotANumber",
       kGame,
       "pentaflash.6",
       [](const fs::path& folder) { writeFile(folder / "TP", "ANN\r\nlots\r\n"); },
       showTopTen,
       {},
       {},
       106},
      {"GameDictionaryOverTheFileSizeLimit",
       kGame,
       "pentaflash.6",
       none,
       addAWord,
       {},
       {"prlimit", "--fsize=0", "--"},
       101},
      {"ViewerShowsAll", kViewer, "showdocs.6", none, viewerPages(3), {}, {}, 0},
      {"ViewerWithoutATerminal", kViewer, "showdocs.6", none, nullptr, {}, {}, 1},
      {"ViewerMisused", kViewer, "showdocs.6", none, nullptr, {"--mute"}, {}, 2},
      {"ViewerDocumentMissing",
       kViewer,
       "showdocs.6",
       removed("benefits.txt"),
       viewerPages(1),
       {},
       {},
       2},
      {"ViewerDocumentThroughAFile",
       kViewer,
       "showdocs.6",
       link("benefits.txt", "WORDS/x"),
       viewerPages(1),
       {},
       {},
       3},
      {"ViewerDocumentUnreadable",
       kViewer,
       "showdocs.6",
       folderAs("benefits.txt"),
       viewerPages(1),
       {},
       {},
       5},
  };
}

class ExitStatus : public ::testing::TestWithParam<Ending> {};

TEST_P(ExitStatus, IsTheOneExpectedAndTheManPageListsIt) {
  const Ending& e = GetParam();
  DataFolder folder;
  // Must come before the program starts, which may open these files at once.
  e.files(folder.path);
  std::optional<int> status;
  std::string shown;
  if (!e.keys) {
    CapturedRun run = runCaptured(e.program, e.args, folder.path);
    // A status of -1 means the program did not exit; leaving the optional empty makes the
    // assertion below fail with the captured error text.
    if (run.status >= 0) status = run.status;
    shown = run.err;
  } else {
    PtyOptions options;
    options.program = e.program;
    options.args = e.args;
    options.prefix = e.prefix;
    options.folder = folder.path.string();
    // A leak report from AddressSanitizer would change the exit status being tested. runCaptured
    // makes the same setting itself.
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    PtyTerminal t(options);
    ASSERT_TRUE(e.keys(t)) << t.screenText();
    auto ended = t.waitExit(15000);
    // Death by a signal fails here, as WEXITSTATUS has a meaning only after WIFEXITED.
    ASSERT_TRUE(ended && WIFEXITED(*ended)) << describeStatus(ended) << "\n" << t.screenText();
    status = WEXITSTATUS(*ended);
    shown = t.screenText();
  }
  ASSERT_TRUE(status.has_value()) << shown;
  EXPECT_EQ(*status, e.status) << shown;
  std::set<int> listed = listedStatuses(e.page);
  // Looks up the status that really came out, not the expected one, so a man page that omits it
  // fails even when the program behaves as the row says.
  EXPECT_TRUE(listed.count(*status))
      << e.page << " lists " << ::testing::PrintToString(listed) << " but not " << *status;
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, ExitStatus, ::testing::ValuesIn(endings()),
                         [](const auto& testInfo) { return testInfo.param.name; });

}  // namespace
}  // namespace pf::e2e
