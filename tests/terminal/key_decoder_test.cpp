// SPDX-License-Identifier: MIT
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"

namespace pf {
namespace {

// Holds the decoder of terminal input to tables of byte strings and the PC keys they must give.
// The usual run feeds the bytes, ends the wait so that a held-back ESC or half a sequence is
// settled, and then drains the decoder into a list that is compared as text. The main table is run
// whole and again cut in two at each place; single tests cover what is pending between reads, a
// long burst and an 8-bit locale. The terminal's answers have a table of their own, as they must
// come out apart from the keys.
std::vector<KeyEvent> decode(KeyDecoder& decoder) {
  std::vector<KeyEvent> keys;
  while (!decoder.empty()) keys.push_back(decoder.take());
  return keys;
}

// Feeds the bytes, ends the wait, and gives every key decoded.
std::vector<KeyEvent> decodeAll(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  decoder.feed(bytes);
  // Without this a lone ESC, or ESC O, which could still begin a longer sequence, would stay held
  // back and give no key.
  decoder.endOfWait();
  return decode(decoder);
}

// A character key has its code in ch; with ch at 0 the key is told by its scan code, as sc builds
// it.
KeyEvent ch(uint8_t c) { return KeyEvent{c, 0}; }
KeyEvent sc(uint8_t s) { return KeyEvent{0, s}; }

// Compares order and count at once and keeps a failure readable: the letter a and then an up arrow
// give "97 0+72 ". The scan code of a character key is not printed, and so is not compared.
std::string show(const std::vector<KeyEvent>& keys) {
  std::string out;
  for (const KeyEvent& k : keys) {
    out += k.ch ? std::to_string(k.ch) : "0+" + std::to_string(k.scan);
    out += ' ';
  }
  return out;
}

struct Case {
  const char* name;
  // A std::string and not a pointer, since one case holds a NUL in the middle and must carry its
  // own length.
  std::string bytes;
  std::vector<KeyEvent> keys;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeySequences : public ::testing::TestWithParam<Case> {};

TEST_P(KeySequences, DecodeToPcKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(show(decodeAll(c.bytes)), show(c.keys)) << c.name;
}

// In \x1b[1;5D the number after the semicolon is one more than the sum of shift 1, alt 2 and ctrl
// 4, so 5 means ctrl and the key is ctrl-left, 115; shift-up, 1;2A, gives the plain 72. F1 is 59
// alone, 84 with shift, 94 with ctrl and 104 with alt. Literals are split where a hex digit
// follows an escape such as \x1b, which would otherwise swallow it. A letter after a dropped
// sequence shows that its bytes, and no more, were eaten.
const Case kCases[] = {
    {"letters and digits", "aZ09 ~", {ch('a'), ch('Z'), ch('0'), ch('9'), ch(' '), ch('~')}},
    {"carriage return is Enter", "\r", {ch(13)}},
    {"line feed is Enter", "\n", {ch(13)}},
    {"delete is Backspace", "\x7f", {ch(8)}},
    {"ctrl-h is Backspace", "\x08", {ch(8)}},
    {"tab and ctrl letters pass", "\t\x01", {ch(9), ch(1)}},
    {"NUL is no key", std::string("a\0b", 3), {ch('a'), ch('b')}},
    {"lone escape", "\x1b", {ch(27)}},
    {"two escapes", "\x1b\x1b", {ch(27), ch(27)}},
    {"three escapes", "\x1b\x1b\x1b", {ch(27), ch(27), ch(27)}},
    {"escape then alt letter",
     "\x1b\x1b"
     "a",
     {ch(27), sc(30)}},
    {"alt arrow as ESC ESC [", "\x1b\x1b[A\x1b\x1b[D", {sc(152), sc(155)}},
    {"alt F1 as ESC ESC O", "\x1b\x1bOP", {sc(104)}},
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {sc(72), sc(80), sc(77), sc(75)}},
    {"application-mode arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {sc(72), sc(80), sc(77), sc(75)}},
    {"home and end, CSI and SS3", "\x1b[H\x1b[F\x1bOH\x1bOF", {sc(71), sc(79), sc(71), sc(79)}},
    {"vt220 editing keys",
     "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {sc(71), sc(82), sc(83), sc(79), sc(73), sc(81)}},
    {"rxvt home and end", "\x1b[7~\x1b[8~", {sc(71), sc(79)}},
    {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {sc(59), sc(60), sc(61), sc(62)}},
    {"F1-F5 as vt220",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {sc(59), sc(60), sc(61), sc(62), sc(63)}},
    {"F6-F10",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {sc(64), sc(65), sc(66), sc(67), sc(68)}},
    {"F11 and F12", "\x1b[23~\x1b[24~", {sc(133), sc(134)}},
    {"linux console F1-F5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {sc(59), sc(60), sc(61), sc(62), sc(63)}},
    {"keypad enter and digits", "\x1bOM\x1bOp\x1bOy\x1bOk", {ch(13), ch('0'), ch('9'), ch('+')}},
    {"modified arrows", "\x1b[1;2A\x1b[1;5D\x1b[1;3C", {sc(72), sc(115), sc(157)}},
    {"modified editing keys", "\x1b[3;5~\x1b[5;3~", {sc(147), sc(153)}},
    {"shift, ctrl and alt F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {sc(84), sc(94), sc(104)}},
    {"modified F10", "\x1b[21;2~\x1b[21;5~", {sc(93), sc(103)}},
    {"SS3 with modifier", "\x1bO2P", {sc(84)}},
    {"rxvt shift and ctrl keys", "\x1b[a\x1b[2$\x1b[5^", {sc(72), sc(82), sc(132)}},
    {"shift tab", "\x1b[Z", {sc(15)}},
    {"alt letters",
     "\x1b"
     "a\x1bQ\x1bm",
     {sc(30), sc(16), sc(50)}},
    {"alt digits",
     "\x1b"
     "1\x1b"
     "0",
     {sc(120), sc(129)}},
    {"alt punctuation is no key", "\x1b!x", {ch('x')}},
    {"alt enter is no key", "\x1b\rx", {ch('x')}},
    {"ESC O alone is alt O", "\x1bO", {sc(24)}},
    {"unknown final dropped whole", "\x1b[5zq", {ch('q')}},
    {"unknown tilde number dropped", "\x1b[99~q", {ch('q')}},
    {"private sequence dropped", "\x1b[?1;2cq", {ch('q')}},
    {"focus reports dropped", "\x1b[I\x1b[Oq", {ch('q')}},
    {"intermediate byte dropped", "\x1b[1 qx", {ch('x')}},
    {"bracketed paste marks dropped, text kept", "\x1b[200~hi\x1b[201~", {ch('h'), ch('i')}},
    {"overlong parameters dropped", "\x1b[11111111111111111111111111~k", {ch('k')}},
    {"unknown SS3 dropped", "\x1bOzq", {ch('q')}},
    {"broken CSI gives up, byte read afresh", "\x1b[1\rq", {ch(13), ch('q')}},
    {"ESC inside CSI starts over", "\x1b[1\x1b[A", {sc(72)}},
    {"unknown linux F key dropped", "\x1b[[Zq", {ch('q')}},
    {"e acute", "\xc3\xa9", {ch(130)}},
    {"u umlaut", "\xc3\xbc", {ch(129)}},
    {"capital A ring and sharp s", "\xc3\x85\xc3\x9f", {ch(143), ch(225)}},
    {"box drawing and pound", "\xe2\x95\x94\xc2\xa3", {ch(201), ch(156)}},
    {"character outside the set dropped",
     "\xe2\x82\xac"
     "a",
     {ch('a')}},
    {"emoji dropped",
     "\xf0\x9f\x98\x80"
     "a",
     {ch('a')}},
    {"pictograph code not typed",
     "\xe2\x98\xba"
     "a",
     {ch('a')}},
    {"stray continuation dropped", "\xa9z", {ch('z')}},
    {"broken character dropped, byte read afresh", "\xc3z", {ch('z')}},
    {"overlong encoding dropped", "\xc0\xaf\xe0\x80\xafz", {ch('z')}},
    {"surrogate dropped", "\xed\xa0\x80z", {ch('z')}},
    {"C1 control dropped",
     "\xc2\x9b"
     "Az",
     {ch('A'), ch('z')}},
    {"alt with accented letter dropped", "\x1b\xc3\xa9z", {ch('z')}},
    // Mouse reports, which a terminal left in a mouse mode sends on a click:
    // the whole report is no key, though its bytes are the game's keys.
    {"mouse click, raw bytes", "\x1b[M !!q", {ch('q')}},
    {"mouse report of game keys", "\x1b[M#*Az", {ch('z')}},
    {"mouse press then release", "\x1b[M 5(\x1b[M#5(z", {ch('z')}},
    {"mouse beyond column 95, raw bytes", "\x1b[M \xa0\xb0z", {ch('z')}},
    {"mouse raw byte like a UTF-8 start, then a key", "\x1b[M !\xc3z", {ch('z')}},
    {"mouse raw bytes like a UTF-8 start inside", "\x1b[M\xc3!!z", {ch('z')}},
    {"mouse in UTF-8 mode", "\x1b[M \xc3\x83\xc2\xa0z", {ch('z')}},
    {"mouse in UTF-8 mode, wide column only", "\x1b[M \xc4\x80!z", {ch('z')}},
    {"mouse in SGR mode", "\x1b[<0;12;5M\x1b[<0;12;5mz", {ch('z')}},
    {"mouse in SGR mode, far corner", "\x1b[<35;1000;1000Mz", {ch('z')}},
    {"mouse in SGR mode, overlong", "\x1b[<1234;123456;123456Mz", {ch('z')}},
    {"mouse in urxvt mode", "\x1b[32;12;5Mz", {ch('z')}},
    {"highlight tracking ends", "\x1b[t!!z\x1b[T!!!!!!y", {ch('z'), ch('y')}},
    {"mouse with an alt escape", "\x1b\x1b[M !!z", {ch('z')}},
    {"mouse report cut by a key", "\x1b[M \r", {ch(13)}},
    {"mouse report cut by a sequence", "\x1b[M\x1b[A", {sc(72)}},
    {"mouse report cut short by the wait", "\x1b[M !", {}},
};

// The case names hold spaces and commas, which googletest does not take in a test's name, so the
// suffix comes through PrintedName.
INSTANTIATE_TEST_SUITE_P(All, KeySequences, ::testing::ValuesIn(kCases), test::PrintedName());

// Every sequence of the table gives the same keys however its bytes are
// split across reads.
TEST(KeyDecoder, SplitSequencesDecodeAsWhole) {
  for (const Case& c : kCases) {
    // A case of n bytes is cut at 1 to n - 1, so neither half is empty and a case of one byte is
    // not run here. The wait ends only after the second half: a gap between two reads must not
    // count as its end.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder decoder;
      decoder.feed(std::string_view(c.bytes).substr(0, cut));
      decoder.feed(std::string_view(c.bytes).substr(cut));
      decoder.endOfWait();
      EXPECT_EQ(show(decode(decoder)), show(c.keys)) << c.name << ", cut at " << cut;
    }
  }
}

TEST(KeyDecoder, PendingUntilSequenceEndsOrWaitEnds) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(decoder.empty()) << "a lone ESC waits for the wait to end";
  // This goes on from the ESC fed above; with the C below, the three reads make \x1b[1;5C,
  // ctrl-right.
  decoder.feed("[1;5");
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(decoder.empty());
  decoder.feed("C");
  EXPECT_FALSE(decoder.pending());
  ASSERT_EQ(decoder.size(), 1u);
  EXPECT_EQ(decoder.take(), sc(116));

  decoder.feed("\xc3");
  EXPECT_TRUE(decoder.pending());
  decoder.endOfWait();
  EXPECT_FALSE(decoder.pending());
  EXPECT_TRUE(decoder.empty()) << "half a character is no key";
}

TEST(KeyDecoder, UnfinishedSequenceDroppedAtEndOfWait) {
  KeyDecoder decoder;
  decoder.feed("\x1b[1;");
  decoder.endOfWait();
  EXPECT_TRUE(decoder.empty());
  // Had the parameters been kept, x would be taken as the final byte of that sequence and lost.
  decoder.feed("x");
  EXPECT_EQ(show(decode(decoder)), show({ch('x')})) << "the next byte is read afresh";
}

// Raw bytes that read as UTF-8 too leave the report open: the end of the
// wait closes it, and the next key counts.
TEST(KeyDecoder, MouseReportThatMayGoOnEndsWithTheWait) {
  KeyDecoder decoder;
  // Read as raw bytes this is a whole report: button, column 0xC3, row 0xA0. Read as UTF-8 the
  // last two bytes are one column and the row is still to come, so without the end of the wait the
  // # would be eaten as that row.
  decoder.feed("\x1b[M \xc3\xa0");
  EXPECT_TRUE(decoder.pending());
  decoder.endOfWait();
  decoder.feed("#");
  EXPECT_EQ(show(decode(decoder)), show({ch('#')}));
}

TEST(KeyDecoder, BurstKeepsOrder) {
  std::string burst;
  std::vector<KeyEvent> expected;
  for (int i = 0; i < 200; ++i) {
    char c = static_cast<char>('a' + i % 26);
    burst += c;
    expected.push_back(ch(static_cast<uint8_t>(c)));
    // An arrow follows the letters at i = 49, 99, 149 and 199, so 204 keys wait in the decoder
    // before the first is taken, and none may be lost or change places.
    if (i % 50 == 49) {
      burst += "\x1b[A";
      expected.push_back(sc(72));
    }
  }
  EXPECT_EQ(show(decodeAll(burst)), show(expected));
}

TEST(KeyDecoder, EightBitLocaleReadsLatin1) {
  // Each byte is a whole character here: 0xE9 and 0xFC give the same 130 and 129 as their two-byte
  // forms in the table above.
  EXPECT_EQ(show(decodeAll("\xe9\xfc", false)), show({ch(130), ch(129)}));
  // The 8-bit CSI and SS3 introducers.
  EXPECT_EQ(show(decodeAll("\x9b"
                           "A\x8fP",
                           false)),
            show({sc(72), sc(59)}));
  // A Latin-1 character the PC set lacks (the copyright sign) and C1 bytes.
  EXPECT_EQ(show(decodeAll("\xa9\x85z", false)), show({ch('z')}));
  // Bytes that would start a UTF-8 character are characters of their own.
  EXPECT_EQ(show(decodeAll("\xc4\xe9", false)), show({ch(142), ch(130)}));
  // Mouse reports after the 8-bit introducer and with raw bytes above 127.
  EXPECT_EQ(show(decodeAll("\x9bM !!\x1b[M\xe9\xe9\xe9z", false)), show({ch('z')}));
}

// The terminal's answers among the keys: a cursor report below the first
// row and the secondary device attributes are no keys, and the keys around
// them stay; a report on the first row is a function key.
struct ReplyCase {
  const char* name;
  const char* bytes;
  std::vector<KeyEvent> keys;
  // Listed apart from the keys, so a case fixes the order of the replies but not where they stood
  // among the keys.
  std::vector<TerminalReply> replies;
};

std::ostream& operator<<(std::ostream& out, const ReplyCase& c) { return out << c.name; }

using Kind = TerminalReply::Kind;
// A cursor report gives its row and then its column; a terminal type gives the first two numbers
// of the answer, and the third is left out. The 40903 in the GNU screen case comes out as 9999, so
// a number that large cannot be told from others above the cap. \x1b[1;2R is at once a report of
// row 1, column 2 and shift-F3 as xterm sends it, and the key wins.
const ReplyCase kReplyCases[] = {
    {"CursorReport", "a\x1b[2;4Rb", {ch('a'), ch('b')}, {{Kind::cursorPosition, 2, 4}}},
    {"CursorReportWithoutRepeat", "\x1b[2;2R", {}, {{Kind::cursorPosition, 2, 2}}},
    {"XtermType", "\x1b[>41;379;0c", {}, {{Kind::terminalType, 41, 379}}},
    {"GnuScreenType", "\x1b[>83;40903;0cx", {ch('x')}, {{Kind::terminalType, 83, 9999}}},
    {"PrimaryAttributesAreNoReply", "\x1b[?62;22cx", {ch('x')}, {}},
    {"FirstRowIsShiftF3", "\x1b[1;2R", {sc(scan::kShiftF1 + 2)}, {}},
    {"BothInOneRead",
     "\x1b[>0;100;0c\x1b[2;4R",
     {},
     {{Kind::terminalType, 0, 100}, {Kind::cursorPosition, 2, 4}}},
};

class TerminalReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(TerminalReplies, AreTakenApartFromTheKeys) {
  const ReplyCase& c = GetParam();
  KeyDecoder decoder;
  decoder.feed(c.bytes);
  decoder.endOfWait();
  EXPECT_EQ(show(decode(decoder)), show(c.keys));
  // Read only after the last key was taken, so this also checks that draining the keys leaves the
  // replies in place.
  std::vector<TerminalReply> replies;
  while (decoder.hasReply()) replies.push_back(decoder.takeReply());
  EXPECT_EQ(replies, c.replies);
}

INSTANTIATE_TEST_SUITE_P(All, TerminalReplies, ::testing::ValuesIn(kReplyCases),
                         test::PrintedName());

}  // namespace
}  // namespace pf
