// SPDX-License-Identifier: MIT
// The document viewer end to end: showdocs in a pseudo-terminal over a small
// folder of documents.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pty_terminal.h"
#include "viewer/document_viewer.h"

namespace pf::e2e {
namespace {

namespace fs = std::filesystem;

// The header lines themselves are pinned by the viewer's unit tests.
const std::string kReadmeHeader{kDocuments[0].header};
const std::string kBenefitsHeader{kDocuments[1].header};
const std::string kRegistryHeader{kDocuments[2].header};

class ViewerRun : public ::testing::Test {
 protected:
  ViewerRun() {
    std::string tmpl = (fs::temp_directory_path() / "pf-viewer-XXXXXX").string();
    folder_ = ::mkdtemp(tmpl.data());
  }
  ~ViewerRun() override {
    term_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  PtyTerminal& start() {
    PtyOptions options;
    options.program = SHOWDOCS_BIN;
    options.folder = folder_.string();
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    term_ = std::make_unique<PtyTerminal>(options);
    return *term_;
  }
  void expectText(std::string_view text) {
    ASSERT_TRUE(term_->waitForText(text, 10000)) << "waiting for \"" << text << "\"\n"
                                                 << term_->screenText();
  }
  std::string row(int y) {
    std::string text = term_->row(y);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Every cell in the terminal's own colours.
  std::string cellsNotInDefaultColours() {
    std::string wrong;
    for (int y = 1; y <= term_->rows(); ++y)
      for (int x = 1; x <= term_->cols(); ++x) {
        TermCell c = term_->cell(x, y);
        if (c.fg != -1 || c.bg != -1 || c.bold || c.blink || c.reverse)
          wrong += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
      }
    return wrong;
  }

  fs::path folder_;
  std::unique_ptr<PtyTerminal> term_;
};

TEST_F(ViewerRun, ShowsTheThreeDocumentsInTurnAndLeavesTheTerminalAsItWas) {
  write("readme.txt", "first document\r\nits second line\r\n");
  // A document trying to retitle the window, recolour and clear the screen.
  write("benefits.txt", "before\x1b]0;owned\x07\x1b[31mred\x1b[2Jafter\r\n");
  write("registry.txt", "third document\r\n");
  PtyTerminal& t = start();

  expectText(kReadmeHeader);
  EXPECT_EQ(row(1), kReadmeHeader);
  EXPECT_EQ(row(2), "first document") << t.screenText();
  EXPECT_EQ(row(3), "its second line");
  t.send("xq ");
  t.pump(300);
  EXPECT_EQ(row(1), kReadmeHeader) << "keys other than Enter change nothing\n" << t.screenText();
  EXPECT_EQ(row(4), "") << t.screenText();

  t.send("\r");
  expectText(kBenefitsHeader);
  EXPECT_EQ(row(1), kBenefitsHeader) << t.screenText();
  // The escape sequences are shown as characters, and nothing was cleared.
  std::string shown = row(2);
  EXPECT_EQ(shown.rfind("before", 0), 0u) << t.screenText();
  EXPECT_NE(shown.find("]0;owned"), std::string::npos) << t.screenText();
  EXPECT_NE(shown.find("[31mred"), std::string::npos) << t.screenText();
  EXPECT_NE(shown.find("[2Jafter"), std::string::npos) << t.screenText();
  EXPECT_EQ(cellsNotInDefaultColours(), "") << t.screenText();

  t.send("\r");
  expectText(kRegistryHeader);
  EXPECT_EQ(row(2), "third document") << t.screenText();
  t.send("\r");

  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << describeStatus(status) << "\n"
      << t.screenText();
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
  // The last document stays on the screen, whole: the cursor is left on
  // the line below its last line, where the prompt comes, and nothing
  // scrolled.
  EXPECT_EQ(row(1), kRegistryHeader) << t.screenText();
  EXPECT_EQ(row(2), "third document") << t.screenText();
  t.pump(100);
  EXPECT_EQ(t.cursorRow(), 3);
  EXPECT_EQ(t.cursorColumn(), 1);
}

TEST_F(ViewerRun, AMissingDocumentEndsWithRunTimeError2) {
  write("readme.txt", "first document\r\n");
  write("registry.txt", "third document\r\n");
  PtyTerminal& t = start();
  expectText(kReadmeHeader);
  t.send("\r");
  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 2)
      << describeStatus(status) << "\n"
      << t.screenText();
  t.pump(200);
  // The screen cleared for the missing document, and the report written at
  // its cursor, the top left; nothing of the documents is left.
  EXPECT_EQ(row(1), "Runtime error 002 at open of file \"benefits.txt\".") << t.screenText();
  for (int y = 2; y <= t.rows(); ++y) EXPECT_EQ(row(y), "") << t.screenText();
  EXPECT_EQ(t.cursorRow(), 2);
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
}

}  // namespace
}  // namespace pf::e2e
