// SPDX-License-Identifier: MIT
// The delivered documents, shown by the real viewer on the simulated screen:
// each must be readable from its header to its last line without scrolling,
// since the viewer writes a document whole and never pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/key_script.h"
#include "support/sim_game.h"
#include "viewer/document_viewer.h"

namespace pf {
namespace {

using test::exitStatusOf;
using test::KeyScript;
using test::TempFolder;

// The document's lines as the viewer reads them: split at CR LF, cut to
// 255 characters; a document without a final line end still has its last
// line, and an empty one shows one empty line.
std::vector<std::string> documentLines(const std::string& bytes) {
  constexpr size_t kLongestLine = 255;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, std::min(end - start, kLongestLine)));
    start = end + 2;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// The rows the header and the lines take on an 80-column screen: a line
// wraps at the right edge, and one that fills its last row exactly leaves
// the cursor on the next row, which the line end then passes.
std::vector<std::string> screenRows(const std::string& header,
                                    const std::vector<std::string>& lines) {
  std::vector<std::string> rows{header};
  for (const std::string& line : lines) {
    for (size_t at = 0; at < line.size(); at += Screen::kWidth)
      rows.push_back(line.substr(at, Screen::kWidth));
    if (line.size() % Screen::kWidth == 0) rows.emplace_back();
  }
  return rows;
}

std::string padded(std::string text) {
  text.resize(Screen::kWidth, ' ');
  return text;
}

std::string deliveredBytes(std::string_view name) {
  std::ifstream in(std::string(PENTAFLASH_DATA_DIR) + "/" + std::string(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

struct DeliveredDocument : ::testing::TestWithParam<size_t> {};

// Row 25 stays free: after the last line the cursor moves to the row below
// it, and a line end on row 25 would scroll the header away.
TEST_P(DeliveredDocument, FitsOneScreenUnderItsHeaderAndStaysThereUntilEnter) {
  const Document& doc = kDocuments[GetParam()];
  const std::vector<std::string> rows =
      screenRows(std::string(doc.header), documentLines(deliveredBytes(doc.fileName)));
  EXPECT_LE(rows.size(), static_cast<size_t>(Screen::kHeight - 1))
      << doc.fileName << " needs " << rows.size() << " rows with its header";

  TempFolder folder;
  for (const Document& each : kDocuments) folder.copyDataFile(std::string(each.fileName));
  SimulatedPlatform sim;
  Console con(sim);
  KeyScript keys(sim, {"\r", "\r", "\r"});
  EXPECT_EQ(exitStatusOf([&] { showDocuments(con); }), 0);
  ASSERT_EQ(keys.frames().size(), kDocuments.size());
  // What the player sees while the viewer waits for Enter after this document.
  const Screen& shown = keys.frames()[GetParam()];
  std::vector<std::string> expected, seen;
  for (size_t r = 0; r < rows.size() && r < static_cast<size_t>(Screen::kHeight); ++r) {
    expected.push_back(padded(rows[r]));
    seen.push_back(shown.rowText(static_cast<int>(r) + 1));
  }
  EXPECT_EQ(seen, expected) << doc.fileName << " as shown:\n" << shown.picture();
}

std::string documentName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name(kDocuments[info.param].fileName);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Delivered, DeliveredDocument,
                         ::testing::Range<size_t>(0, kDocuments.size()), documentName);

}  // namespace
}  // namespace pf
