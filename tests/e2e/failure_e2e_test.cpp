// SPDX-License-Identifier: MIT
// A failed file operation in the real game: the terminal keeps the screen as
// it stood when the operation failed, and the report follows the restore.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "game_session.h"
#include "pty_terminal.h"

namespace pf::e2e {
namespace {

// The round's top-ten command with no top-ten file: the table's frame was
// drawn before the open failed, and that frame is what stays.
TEST(FailureInTerminal, TopTenCommandWithoutItsFileLeavesTheTablesFrame) {
  DataFolder folder;
  std::filesystem::remove(folder.path / "TP");
  PtyTerminal t(quickGame(folder));
  ASSERT_TRUE(startGame(t, "ANN", "BOB"));
  ASSERT_TRUE(t.waitForText("press ENTER to begin ROUND 1", 15000)) << t.screenText();
  t.send("\r");
  ASSERT_TRUE(t.waitForText("PUSH YOUR BUTTON", 15000)) << t.screenText();
  t.send("$");

  auto status = t.waitExit(10000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status) << "\n" << t.screenText();
  EXPECT_EQ(WEXITSTATUS(*status), 2);
  t.pump(200);
  EXPECT_EQ(t.restoreProblems(), "") << t.screenText();
  // The frame: " TOP TEN " on magenta in row 3, the table's box below it.
  EXPECT_EQ(t.row(3).substr(29, 9), " TOP TEN ") << t.screenText();
  EXPECT_EQ(t.cell(30, 3).bg, 127) << t.screenText();
  EXPECT_EQ(t.cell(24, 15).bg, 127) << t.screenText();
  EXPECT_EQ(t.cell(30, 15).bg, 37) << t.screenText();
  EXPECT_EQ(t.screenText().find("PUSH YOUR BUTTON"), std::string::npos) << t.screenText();
  // The report starts where the program's cursor stood, the top left of the
  // table's cleared box, in the terminal's colours.
  const std::string report = "Runtime error 002 at open of file \"tp\".";
  EXPECT_EQ(t.row(8).substr(24, report.size()), report) << t.screenText();
  EXPECT_EQ(t.cell(25, 8).bg, -1);
  EXPECT_EQ(t.cursorRow(), 9);
  EXPECT_EQ(t.cursorColumn(), 1);
}

}  // namespace
}  // namespace pf::e2e
