// SPDX-License-Identifier: MIT
#include "viewer/document_viewer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "files/runtime_error.h"
#include "support/case_name.h"
#include "support/key_script.h"
#include "support/sim_game.h"

namespace pf {
namespace {

using test::crlf;
using test::exitStatusOf;
using test::KeyScript;
using test::TempFolder;

const std::string kReadmeHeader =
    "*********************THIS IS THE readme.txt FILE:*********************";
const std::string kBenefitsHeader =
    "********************THIS IS THE benefits.txt FILE:********************";
// The run of stars after the name is one longer than the run before it, unlike in the other two
// headers. Tests compare whole rows, so evening it out makes them fail.
const std::string kRegistryHeader =
    "********************THIS IS THE registry.txt FILE:*********************";

// Brings text to the 80 columns that rowText returns for a row, so that a comparison also proves
// the rest of the row blank. Longer text would be cut to 80.
std::string padded(std::string text) {
  text.resize(Screen::kWidth, ' ');
  return text;
}

struct Viewer : ::testing::Test {
  TempFolder folder;
  SimulatedPlatform sim;
  // Members are built in the order they are declared, so sim has to stay above the console that is
  // made from it.
  Console con{sim};
  const Screen& screen() const { return con.screen(); }

  // Shows one document, answering its Enter wait with the given keys.
  void view(const std::string& bytes, std::vector<std::string> keys = {"\r"}) {
    folder.write("doc.txt", bytes);
    // The keys must be in place before viewDocument starts, because it waits for Enter before it
    // returns.
    KeyScript script(sim, std::move(keys));
    viewDocument(con, "doc.txt", "HEADER");
  }
};

TEST_F(Viewer, ShowsTheThreeDocumentsInOrderEachUnderItsHeader) {
  folder.write("readme.txt", crlf({"read me", "second line"}));
  folder.write("benefits.txt", crlf({"benefits"}));
  folder.write("registry.txt", crlf({"registry"}));
  // One Enter for each document. A frame is the screen as it stood while its key was awaited, so
  // frames 0, 1 and 2 are the three documents in order.
  KeyScript keys(sim, {"\r", "\r", "\r"});
  EXPECT_EQ(exitStatusOf([&] { showDocuments(con); }), 0);
  ASSERT_EQ(keys.frames().size(), 3u);
  const Screen& first = keys.frames()[0];
  EXPECT_EQ(first.rowText(1), padded(kReadmeHeader)) << first.picture();
  EXPECT_EQ(first.rowText(2), padded("read me"));
  EXPECT_EQ(first.rowText(3), padded("second line"));
  EXPECT_EQ(first.rowText(4), padded(""));
  const Screen& second = keys.frames()[1];
  EXPECT_EQ(second.rowText(1), padded(kBenefitsHeader)) << second.picture();
  EXPECT_EQ(second.rowText(2), padded("benefits"));
  EXPECT_EQ(second.rowText(3), padded("")) << "the screen is cleared between documents";
  const Screen& third = keys.frames()[2];
  EXPECT_EQ(third.rowText(1), padded(kRegistryHeader)) << third.picture();
  EXPECT_EQ(third.rowText(2), padded("registry"));
  // The program ends with the third document still on screen.
  EXPECT_EQ(screen(), third) << screen().picture();
}

TEST_F(Viewer, WritesInTheTerminalsOwnColours) {
  folder.write("readme.txt", crlf({"a"}));
  folder.write("benefits.txt", crlf({"b"}));
  folder.write("registry.txt", crlf({"c"}));
  KeyScript keys(sim, {"\r", "\r", "\r"});
  exitStatusOf([&] { showDocuments(con); });
  for (const Screen& s : keys.frames())
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        // An assertion, not an expectation: one wrong cell ends the test instead of reporting up
        // to 2000 cells for each frame.
        ASSERT_TRUE(s.cell(x, y).attr.defaultFg) << x << "," << y;
        ASSERT_TRUE(s.cell(x, y).attr.defaultBg) << x << "," << y;
      }
  EXPECT_EQ(screen().window(), (Window{1, 1, 80, 25}));
}

TEST_F(Viewer, ALongLineShowsItsFirst255CharactersWrapped) {
  std::string longLine;
  // The alphabet's cycle of 26 does not divide 80, so the wrapped rows begin with a, c, e and g,
  // and a row that is missing, repeated or shifted by a few columns shows up.
  for (int i = 0; i < 300; ++i) longLine.push_back(static_cast<char>('a' + i % 26));
  view(longLine + "\r\nnext line\r\n");
  EXPECT_EQ(screen().rowText(1), padded("HEADER"));
  EXPECT_EQ(screen().rowText(2), longLine.substr(0, 80)) << screen().picture();
  EXPECT_EQ(screen().rowText(3), longLine.substr(80, 80));
  EXPECT_EQ(screen().rowText(4), longLine.substr(160, 80));
  // 255 characters are three full rows of 80 and 15 more. The other 45 are dropped, not carried
  // over, so the next line follows directly on row 6.
  EXPECT_EQ(screen().rowText(5), padded(longLine.substr(240, 15)));
  EXPECT_EQ(screen().rowText(6), padded("next line"));
  EXPECT_EQ(screen().rowText(7), padded(""));
}

TEST_F(Viewer, ALineOfExactlyEightyCharactersLeavesAnEmptyRow) {
  // The 80th character already moves the cursor to row 3, and the line end then moves it to row 4,
  // where the next line starts.
  view(std::string(80, 'x') + "\r\nafter\r\n");
  EXPECT_EQ(screen().rowText(2), std::string(80, 'x'));
  EXPECT_EQ(screen().rowText(3), padded("")) << screen().picture();
  EXPECT_EQ(screen().rowText(4), padded("after"));
}

TEST_F(Viewer, ByteTwentySixEndsTheDocument) {
  // Byte 26 sits in the middle of a line: what precedes it is still shown as a line with its own
  // line end, which puts the cursor on row 4, and the rest of that line and the third line are
  // dropped. The hex escape ends at the letter o, but a letter from a to f there would be read as
  // part of it.
  view("first\r\nsec\x1Aond\r\nthird\r\n");
  EXPECT_EQ(screen().rowText(2), padded("first")) << screen().picture();
  EXPECT_EQ(screen().rowText(3), padded("sec"));
  EXPECT_EQ(screen().rowText(4), padded(""));
  EXPECT_EQ(screen().cursorRow(), 4);
}

TEST_F(Viewer, AnEmptyDocumentShowsOneEmptyLine) {
  view("");
  EXPECT_EQ(screen().rowText(1), padded("HEADER"));
  EXPECT_EQ(screen().rowText(2), padded(""));
  EXPECT_EQ(screen().cursorRow(), 3) << "one line end after the empty line";
}

TEST_F(Viewer, ADocumentWithoutAFinalLineEndShowsItsLastLine) {
  view("one\r\ntwo");
  EXPECT_EQ(screen().rowText(3), padded("two")) << screen().picture();
  EXPECT_EQ(screen().cursorRow(), 4);
}

TEST_F(Viewer, LongDocumentsScrollSoTheirLastRowsStayInView) {
  std::string doc;
  for (int i = 1; i <= 40; ++i) doc += "line " + std::to_string(i) + "\r\n";
  view(doc);
  EXPECT_EQ(screen().rowText(24), padded("line 40")) << screen().picture();
  EXPECT_EQ(screen().rowText(1), padded("line 17"));
  EXPECT_EQ(screen().rowText(25), padded(""));
}

// Documents of every length and shape around a screenful: the viewer leaves
// the screen exactly as writing its header and every line in turn would.
struct ShapeCase {
  const char* name;
  std::vector<std::string> lines;
  bool finalLineEnd = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShapeCase.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> numbered(int count, size_t width = 0) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (line.size() < width) line += static_cast<char>('a' + line.size() % 26);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Viewer already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ViewerShapes : public Viewer, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ViewerShapes, LeaveTheScreenAsEveryLineWrittenInTurn) {
  const ShapeCase& c = GetParam();
  std::string bytes;
  for (size_t i = 0; i < c.lines.size(); ++i) {
    bytes += c.lines[i];
    // Without finalLineEnd the bytes stop right after the last line's text, yet the expected
    // screen is the same, since the viewer ends that line too.
    if (i + 1 < c.lines.size() || c.finalLineEnd) bytes += "\r\n";
  }
  // The reference is a plain Screen that wraps and scrolls through every line, however many there
  // are, with the cut to 255 characters done here by hand.
  Screen expected;
  expected.writeLine("HEADER");
  for (const std::string& line : c.lines) expected.writeLine(line.substr(0, 255));
  view(bytes);
  EXPECT_TRUE(screen() == expected) << "shown:\n"
                                    << screen().picture() << "expected:\n"
                                    << expected.picture();
}

// The counts sit around the scrolling point: the header and 23 lines leave the cursor on row 25,
// while with 24 lines the last line end scrolls once. Lines of 80 characters take two rows, 200
// take three and 255 take four, so six of the last fill exactly 25 rows with the header.
// GoogleTest needs the names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, ViewerShapes,
    ::testing::Values(
        ShapeCase{"ThreeLines", numbered(3)}, ShapeCase{"OneRowShortOfTheScreen", numbered(23)},
        ShapeCase{"FillingTheScreen", numbered(24)}, ShapeCase{"OneScreenOfLines", numbered(25)},
        ShapeCase{"OneLineMore", numbered(26)}, ShapeCase{"ThousandsOfLines", numbered(5000)},
        ShapeCase{"WithoutAFinalLineEnd", numbered(60), false},
        ShapeCase{"EmptyLines", std::vector<std::string>(50, "")},
        ShapeCase{"LinesOfEightyCharacters", numbered(30, 80)},
        ShapeCase{"LinesCutAt255", numbered(40, 300)},
        ShapeCase{"FewLinesWrappedFourTimes", numbered(6, 255)},
        ShapeCase{"WrappedLinesAtTheEnd", joined(numbered(100), numbered(10, 200))},
        ShapeCase{"WrappedLinesBeforeShortOnes", joined(numbered(30, 200), numbered(20))}),
    test::PrintedName{});

TEST_F(Viewer, KeysOtherThanEnterChangeNothing) {
  folder.write("doc.txt", crlf({"text"}));
  // Just "\r" counts as Enter, not "\n". It is the sixth answer, so the viewer must return there
  // and leave "after" untyped.
  KeyScript keys(sim, {"x", "\x1b", " ", "\n", "q", "\r", "after"});
  sim.pressScan(59);
  viewDocument(con, "doc.txt", "HEADER");
  ASSERT_EQ(keys.answersTyped(), 6u);
  for (const Screen& s : keys.frames()) EXPECT_EQ(s, keys.frames()[0]) << s.picture();
  EXPECT_EQ(screen(), keys.frames()[0]) << screen().picture();
}

TEST_F(Viewer, ControlBytesAndEscapeSequencesAreShownAsGlyphs) {
  view("\x1b]0;owned\x07\x1b[31mred\x1b[2J\r\n");
  // The sequences take up 22 columns as ordinary characters: the bell is in column 10, and column
  // 14 is the 1 of the colour sequence, still in the default colour. The header on row 1 shows
  // that the final sequence cleared nothing.
  const std::string expected = "\x1b]0;owned\x07\x1b[31mred\x1b[2J";
  EXPECT_EQ(screen().rowText(2, 1, static_cast<int>(expected.size())), expected);
  EXPECT_EQ(screen().cell(1, 2).ch, 27);
  EXPECT_EQ(screen().cell(10, 2).ch, 7);
  EXPECT_TRUE(screen().cell(14, 2).attr.defaultFg);
  EXPECT_EQ(screen().rowText(1), padded("HEADER"));
}

// A document is shown from the file named exactly as asked, when there is
// one, whatever other cases of its name the folder holds; else from the
// first of those in byte order.
TEST(ViewerCaseVariants, ShowTheDocumentNamedExactlyFirst) {
  struct Case {
    std::vector<std::string> present;  // each holds its own name
    std::string shown;
  };
  // Capitals come before small letters in byte order, so README.TXT precedes Readme.txt in the
  // last case, although it is listed second.
  for (const Case& c :
       {Case{{"README.TXT", "readme.txt"}, "readme.txt"},
        Case{{"Readme.txt", "readme.txt", "README.TXT"}, "readme.txt"},
        Case{{"README.TXT"}, "README.TXT"}, Case{{"Readme.txt", "README.TXT"}, "README.TXT"}}) {
    TempFolder folder;
    // The names differ in case alone, so the file system must tell case apart, or these writes
    // would end up in one file.
    for (const std::string& name : c.present) folder.write(name, crlf({name}));
    SimulatedPlatform sim;
    Console con(sim);
    KeyScript keys(sim, {"\r"});
    viewDocument(con, "readme.txt", kReadmeHeader);
    EXPECT_EQ(con.screen().rowText(2), padded(c.shown)) << c.present.size() << " files";
  }
}

TEST_F(Viewer, AMissingDocumentStopsWithRunTimeError2AfterTheOnesBefore) {
  folder.write("readme.txt", crlf({"read me"}));
  folder.write("registry.txt", crlf({"registry"}));
  KeyScript keys(sim, {"\r", "\r", "\r"});
  // Stays -1 if nothing is thrown, which fails the check for 2 below.
  int status = -1;
  std::string report;
  try {
    con.run([&] { showDocuments(con); });  // as the program runs it
  } catch (const RuntimeError& error) {
    status = error.code;
    report = error.report();
  }
  EXPECT_EQ(status, 2);
  // Searching backwards from position 0 can match at the start alone, so this checks the prefix
  // and leaves the address after it open.
  EXPECT_EQ(report.rfind("Runtime error 002 at ", 0), 0u) << report;
  // The one key typed is the Enter after the first document: the run stops at the second and does
  // not go on to the third, although that file exists. Asserted because frame 0 is read next.
  ASSERT_EQ(keys.answersTyped(), 1u);
  EXPECT_EQ(keys.frames()[0].rowText(2), padded("read me"));
  // The screen was cleared for the missing document, and that is what the
  // terminal is left showing: nothing else.
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(sim.lastFrame().rowText(y), padded("")) << y;
  EXPECT_EQ(sim.lastFrame(), screen());
}

TEST(DeliveredDocuments, ArePlainAsciiWithCrLfAndShortLines) {
  for (const char* name : {"readme.txt", "benefits.txt", "registry.txt"}) {
    std::ifstream in(std::string(PENTAFLASH_DATA_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Guards the subtraction below, which would wrap around for a shorter file.
    ASSERT_GE(bytes.size(), 2u) << name;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
    size_t lineStart = 0;
    int lineNumber = 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\r') {
        ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << name << " line " << lineNumber;
        // The length without its CR LF. At most 78 characters keeps each line on a single row of
        // the 80-column screen.
        EXPECT_LE(i - lineStart, 78u) << name << " line " << lineNumber;
        // Steps over the LF, and the loop's own increment then moves to the next line. An LF
        // without a CR before it is not skipped and fails the range check below, as a tab does.
        ++i;
        lineStart = i + 1;
        ++lineNumber;
        continue;
      }
      ASSERT_TRUE(c >= 32 && c < 127) << name << " line " << lineNumber << " byte " << int(c);
    }
    // The count starts at 1 and grows with each line end, so this asks for at least ten lines.
    EXPECT_GT(lineNumber, 10) << name;
  }
}

TEST(DeliveredDocuments, TheViewerShowsThemAll) {
  TempFolder folder;
  for (const char* name : {"readme.txt", "benefits.txt", "registry.txt"}) folder.copyDataFile(name);
  SimulatedPlatform sim;
  Console con(sim);
  KeyScript keys(sim, {"\r", "\r", "\r"});
  EXPECT_EQ(exitStatusOf([&] { showDocuments(con); }), 0);
  EXPECT_EQ(keys.answersTyped(), 3u);
}

}  // namespace
}  // namespace pf
