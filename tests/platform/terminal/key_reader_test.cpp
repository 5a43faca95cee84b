/*
 * Feeds raw terminal bytes to a KeyReader and checks which DOS keys end up in its KeyBuffer. Bytes
 * enter through Take with a time in milliseconds, Settle ends whatever is still held once the
 * escape delay has passed, and draining the buffer gives the keys. The clock is an argument, so
 * pauses are tested without waiting. Later tests drive the KeyBuffer directly, for its limits and
 * for how Esc overtakes a flood of keys.
 */
#include "platform/terminal/key_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace tapir::platform {
namespace {

// The boundary the tests rely on: at kDelay - 1 after the last bytes they are still held, and at
// exactly kDelay Settle ends them.
constexpr std::int64_t kDelay = KeyReader::kEscapeDelayMs;

// A few keys as xterm's description binds them.
std::vector<KeyBinding> XtermKeys() {
  // The F9 sequence shares its first four bytes with the paste markers \x1b[200~ and \x1b[201~, so
  // the reader cannot decide before the fifth. The last entry has a code above KEY_MAX and is
  // decoded through its name.
  return {
      {"\x1bOP", KEY_F(1), ""},   {"\x1bOQ", KEY_F(2), ""},    {"\x1bOA", KEY_UP, ""},
      {"\x1b[5~", KEY_PPAGE, ""}, {"\x1b[6~", KEY_NPAGE, ""},  {"\x1b[2~", KEY_IC, ""},
      {"\x1b[20~", KEY_F(9), ""}, {"\x7f", KEY_BACKSPACE, ""}, {"\x1b[1;3A", KEY_MAX + 7, "kUP3"},
  };
}

// The DOS bytes of every key waiting, in order.
std::vector<int> Drain(KeyBuffer& buffer) {
  // The bytes of successive keys run together, so {0, 73, 0, 81} is two extended keys. The loop
  // ends when Take returns an empty optional.
  std::vector<int> bytes;
  while (const std::optional<DecodedKey> key = buffer.Take()) {
    bytes.insert(bytes.end(), key->bytes.begin(), key->bytes.begin() + key->count);
  }
  return bytes;
}

// The keys of bytes that come all at once and are then followed by a pause.
std::vector<int> KeysOf(const std::string& bytes) {
  // A new reader for each call, so bytes held from one case cannot reach the next.
  KeyReader reader(XtermKeys());
  reader.Take(bytes, 0);
  reader.Settle(kDelay);
  return Drain(reader.Buffer());
}

// The second byte is a filler that a count of 1 leaves out.
DecodedKey Letter(char c) {
  return {DecodedKey::Action::kBytes, 1, {static_cast<std::uint8_t>(c), 0}};
}
// Built with kBytes and the value 27, not with the kEscape action, so the buffer has to recognise
// Esc by its byte.
DecodedKey Esc() { return Letter(27); }

// `bytes` made from a literal stops at the first NUL, which is why the Ctrl-@ row builds its
// string by length.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyReaderTest, ReadsTheKeysTheDecoderKnowsAsBefore) {
  // An introducer such as ESC [ followed by nothing is an Alt key, so ESC [ alone gives {0, 26}. A
  // second Esc is taken as Alt+Esc unless a key sequence follows it: ESC ESC x gives {0, 1, 'x'},
  // while ESC ESC O Q is Alt+F2. The euro literal is split because "\xACb" would be read as one
  // hex escape. In the invalid UTF-8 row, the '(' that breaks off the character is still read as a
  // key.
  const Case kCases[] = {
      {"letters", "ab", {'a', 'b'}},
      {"F1", "\x1bOP", {0, 59}},
      {"PgUp then PgDn", "\x1b[5~\x1b[6~", {0, 73, 0, 81}},
      {"backspace key", "\x7f", {8}},
      {"named key with Alt", "\x1b[1;3A", {0, 152}},
      {"Ctrl-@", std::string(1, '\0'), {0, 3}},
      {"u umlaut in UTF-8", "\xC3\xBC", {0x81}},
      {"euro sign, not in the page",
       "\xE2\x82\xAC"
       "b",
       {'b'}},
      {"bytes that are no UTF-8", "\xFF\xC3(", {'('}},
      {"Esc alone", "\x1b", {27}},
      {"Alt+x", "\x1bx", {0, 45}},
      {"Alt+F2", "\x1b\x1bOQ", {0, 105}},
      {"Alt+Esc", "\x1b\x1b", {0, 1}},
      {"Alt+Esc, then a letter", "\x1b\x1bx", {0, 1, 'x'}},
      {"Alt+[", "\x1b[", {0, 26}},
      {"Alt+O", "\x1bO", {0, 24}},
      {"Alt+]", "\x1b]", {0, 27}},
      {"Alt+P", "\x1bP", {0, 25}},
      {"Alt+[, then a character no sequence holds", "\x1b[\xC3\xBC", {0, 26, 0x81}},
      {"Alt+Enter", "\x1b\r", {0, 28}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeysOf(c.bytes), c.keys);
  }
}

TEST(KeyReaderTest, UnknownSequencesAreReadWholeAndDropped) {
  const std::string long_csi = "\x1b[" + std::string(2000, '1') + "~";
  ASSERT_EQ(long_csi.size(), 2003u);
  // An X10 mouse report is ESC [ M and three raw bytes of whatever value. In the far-right row the
  // third is an Esc; taken as a key start, it would join the 'b' added below into Alt+b.
  const Case kCases[] = {
      {"a 2003-byte control sequence", long_csi, {}},
      {"rxvt's Shift-F3", "\x1b[25~", {}},
      {"VT220 F20", "\x1b[34~", {}},
      {"with Alt", "\x1b\x1b[25~", {}},
      {"an unknown SS3 key", "\x1bOj", {}},
      {"SGR mouse report", "\x1b[<0;12;5M", {}},
      {"SGR mouse release", "\x1b[<0;12;5m", {}},
      {"X10 mouse report", "\x1b[M ,%", {}},
      {"X10 mouse report far right", "\x1b[M\xFF\xFE\x1b", {}},
      {"focus in", "\x1b[I", {}},
      {"with an intermediate byte", "\x1b[0 q", {}},
      {"DCS", "\x1bP1$r0m\x1b\\", {}},
      {"OSC ended by BEL", "\x1b]0;title\x07", {}},
      {"OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
      {"APC", "\x1b_Gi=1;OK\x1b\\", {}},
      {"paste markers alone", "\x1b[200~\x1b[201~", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A sequence ended too early would leave some of its tail as keys, and one ended too late
    // would swallow the 'b'. The second check has the sequence last, so the pause must not turn it
    // into a key either.
    EXPECT_EQ(KeysOf(c.bytes + "b"), std::vector<int>{'b'});
    EXPECT_EQ(KeysOf("a" + c.bytes), std::vector<int>{'a'});
  }
}

// The offending byte is not lost with the sequence: in ESC [ 1 2 CR b the digits vanish, but Enter
// and 'b' are both read. An Esc inside a string ends it unless a backslash follows.
TEST(KeyReaderTest, ABytePastTheSequenceGrammarEndsItAndIsReadAfresh) {
  const Case kCases[] = {
      {"Enter inside a control sequence", "\x1b[12\rb", {13, 'b'}},
      {"Esc inside a control sequence", "\x1b[12\x1bOP", {0, 59}},
      {"Esc inside a string begins a key", "\x1b]0;t\x1bx", {0, 45}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeysOf(c.bytes), c.keys);
  }
}

TEST(KeyReaderTest, PasteIsDroppedWithAllItHolds) {
  KeyReader reader(XtermKeys());
  reader.Take("a\x1b[200~", 0);
  EXPECT_FALSE(reader.SettleTime());  // no pause ends a paste
  // A megabyte, with Esc and look-alikes of the end marker in it, in reads split anywhere and
  // with pauses between them.
  std::string pasted;
  while (pasted.size() < (1u << 20)) pasted += "qwerty\x1b[20\x1b\x1bx\r\x1b[201\x03\x1b[200~";
  // The extra Esc right before the end marker means that a failed match must restart at the second
  // Esc rather than skip it.
  pasted += "\x1b\x1b[201~b";
  std::int64_t now = 0;
  // The filler is 26 bytes long and shares no factor with 4093, so over some 257 reads the splits
  // fall at each offset within it.
  for (std::size_t at = 0; at < pasted.size(); at += 4093) {
    now += 100;
    reader.Take(std::string_view(pasted).substr(at, 4093), now);
  }
  reader.Settle(now + kDelay);
  EXPECT_EQ(Drain(reader.Buffer()), (std::vector<int>{'a', 'b'}));
  // The filler holds byte 3, which inside a paste is text and not a break.
  EXPECT_FALSE(reader.BreakTyped());
}

TEST(KeyReaderTest, ASequenceSplitAcrossReadsIsReadWholeWhileItsBytesKeepComing) {
  KeyReader reader(XtermKeys());
  const std::string csi = "\x1b[" + std::string(2000, '1') + "~";
  std::int64_t now = 0;
  // The 2003 bytes arrive in 21 reads, each kDelay - 1 after the one before. The sequence as a
  // whole takes far longer than the delay, which must therefore count from the latest bytes and
  // not from the Esc.
  for (std::size_t at = 0; at < csi.size(); at += 100) {
    reader.Take(csi.substr(at, 100), now);
    now += kDelay - 1;
  }
  reader.Take("b", now);
  reader.Settle(now + kDelay);
  EXPECT_EQ(Drain(reader.Buffer()), std::vector<int>{'b'});

  // A known key split between reads, too.
  reader.Take("\x1b[", 0);
  reader.Take("5", 10);
  // No Settle follows: a binding that is complete gives its key at once.
  reader.Take("~", 20);
  EXPECT_EQ(Drain(reader.Buffer()), (std::vector<int>{0, 73}));
}

TEST(KeyReaderTest, APauseOfTheEscapeDelayEndsWhatIsHeld) {
  struct Timed {
    const char* name;
    std::string first;
    std::string after_pause;
    std::vector<int> keys;
  };
  // What is held when the delay runs out becomes a key if it is Esc or a bare introducer, and is
  // dropped if it is longer. ESC [ 1 2 vanishes, and the "3~b" after the pause is read as three
  // plain characters.
  const Timed kCases[] = {
      {"Esc, then a letter", "\x1b", "x", {27, 'x'}},
      {"Alt+[, then a letter", "\x1b[", "a", {0, 26, 'a'}},
      {"Alt+O, then P", "\x1bO", "P", {0, 24, 'P'}},
      {"a control sequence cut short", "\x1b[12", "3~b", {'3', '~', 'b'}},
      {"a string cut short", "\x1b]0;ti", "tle", {'t', 'l', 'e'}},
      {"half a character", "\xC3", "\xBC", {}},
  };
  for (const Timed& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyReader reader(XtermKeys());
    reader.Take(c.first, 1000);
    // The time is absolute, arrival plus delay, and is empty when nothing is held.
    ASSERT_EQ(reader.SettleTime(), 1000 + kDelay);
    reader.Settle(1000 + kDelay - 1);
    EXPECT_TRUE(reader.Buffer().Empty());  // still within the delay
    // No Settle ran after the delay expired, so Take itself must first end the held bytes by its
    // own time and then read the new ones.
    reader.Take(c.after_pause, 1000 + kDelay + 5);
    reader.Settle(2000);
    EXPECT_EQ(Drain(reader.Buffer()), c.keys);
    EXPECT_FALSE(reader.SettleTime());
  }

  // Within the delay, the same bytes make one key or sequence.
  const Timed kTogether[] = {
      {"Esc x is Alt+x", "\x1b", "x", {0, 45}},
      {"ESC [ a is a control sequence", "\x1b[", "a", {}},
      {"ESC O P is F1", "\x1bO", "P", {0, 59}},
  };
  for (const Timed& c : kTogether) {
    SCOPED_TRACE(c.name);
    KeyReader reader(XtermKeys());
    reader.Take(c.first, 1000);
    // One millisecond inside the delay: ESC and x now give {0, 45}, where the longer pause above
    // gave {27, 'x'}.
    reader.Take(c.after_pause, 1000 + kDelay - 1);
    reader.Settle(2000);
    EXPECT_EQ(Drain(reader.Buffer()), c.keys);
  }
}

TEST(KeyReaderTest, TheBreakByteIsTold) {
  KeyReader reader(XtermKeys());
  reader.Take("a", 0);
  EXPECT_FALSE(reader.BreakTyped());
  // The break byte releases the held Esc without a Settle and is reported through BreakTyped, not
  // put in the buffer.
  reader.Take("\x1b\x03", 0);  // after Esc, still the break; Esc stands alone
  EXPECT_TRUE(reader.BreakTyped());
  EXPECT_EQ(Drain(reader.Buffer()), (std::vector<int>{'a', 27}));
}

// Letters a, b, c, ... put into the buffer, `count` of them.
void PutLetters(KeyBuffer& buffer, int count) {
  for (int i = 0; i < count; ++i) buffer.Put(Letter(static_cast<char>('a' + i % 26)));
}

TEST(KeyBufferTest, HoldsAsManyKeysAsItsLimitAndDropsWhatDoesNotFit) {
  constexpr int kHeldUp = static_cast<int>(KeyBuffer::kHeldUpSize);
  constexpr int kAhead = static_cast<int>(KeyBuffer::kSize);
  struct Limited {
    const char* name;
    int put_before;  // while reading ahead
    bool held_up;    // then the program is held up
    int put_after;
    std::size_t kept;
  };
  const Limited kCases[] = {
      {"a burst read ahead", 200, false, 0, 200},
      {"a flood read ahead", 1000, false, 0, KeyBuffer::kSize},
      {"keys behind a beep", 3, true, 4, 7},
      {"keys come behind a beep", 0, true, 40, KeyBuffer::kHeldUpSize},
      {"a burst held up by a beep", 200, true, 0, KeyBuffer::kHeldUpSize},
      {"a burst held up, more come", 200, true, 10, KeyBuffer::kHeldUpSize},
      {"just what fits", kAhead - 1, false, 0, KeyBuffer::kSize - 1},
      {"just what fits held up", kHeldUp, true, 0, KeyBuffer::kHeldUpSize},
  };
  for (const Limited& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyBuffer buffer;
    PutLetters(buffer, c.put_before);
    // Lowering the limit cuts what is already waiting: 200 keys shrink to kHeldUpSize even when
    // nothing is put afterwards.
    if (c.held_up) buffer.Limit(KeyBuffer::kHeldUpSize);
    for (int i = 0; i < c.put_after; ++i) buffer.Put(Letter('x'));
    ASSERT_EQ(buffer.Size(), c.kept);
    // The oldest keys stay, in their order.
    std::vector<int> expected;
    for (int i = 0; i < std::min<int>(c.put_before, static_cast<int>(c.kept)); ++i) {
      expected.push_back('a' + i % 26);
    }
    // Fills up with the later keys: 3 before and 4 after give a, b, c and four x. It changes
    // nothing when the earlier keys already make up `kept`.
    expected.resize(c.kept, 'x');
    EXPECT_EQ(Drain(buffer), expected);
  }

  // An extended key takes one place, as on the PC; once the program takes keys again, a burst
  // is read ahead again.
  KeyBuffer buffer;
  buffer.Limit(KeyBuffer::kHeldUpSize);
  // One key too many is put; the ones that fit give two bytes each, hence twice the limit.
  for (int i = 0; i < kHeldUp + 1; ++i) buffer.Put({DecodedKey::Action::kBytes, 2, {0, 59}});
  EXPECT_EQ(Drain(buffer).size(), 2 * KeyBuffer::kHeldUpSize);
  buffer.Limit(KeyBuffer::kSize);
  PutLetters(buffer, 100);
  EXPECT_EQ(buffer.Size(), 100u);
}

TEST(KeyBufferTest, EscIsReadNextAfterAFloodAndInTurnOtherwise) {
  struct Step {
    int put = 0;    // letters put
    int taken = 0;  // keys taken after them
  };
  struct Flood {
    const char* name;
    bool held_up;
    std::vector<Step> before_esc;
    std::size_t read_before_esc;  // keys read before Esc
  };
  // Esc discards the waiting keys if the buffer is full or has dropped keys since it was last
  // empty. With 20 put and 5 taken there is room again, but Esc still comes first; after 15 are
  // taken the buffer is empty, and two new keys are read before Esc.
  const Flood kCases[] = {
      {"a typist's keys", true, {{2, 0}}, 2},
      {"a burst read ahead", false, {{100, 0}}, 100},
      {"held up, the buffer just full", true, {{15, 0}}, 0},
      {"held up, keys dropped", true, {{20, 0}}, 0},
      {"held up, keys dropped, some read since", true, {{20, 5}}, 0},
      {"held up, keys dropped, read empty since", true, {{20, 15}, {2, 0}}, 2},
      {"a flood read ahead", false, {{300, 0}}, 0},
  };
  for (const Flood& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyBuffer buffer;
    if (c.held_up) buffer.Limit(KeyBuffer::kHeldUpSize);
    for (const Step& step : c.before_esc) {
      PutLetters(buffer, step.put);
      for (int i = 0; i < step.taken; ++i) buffer.Take();
    }
    buffer.Put(Esc());
    const std::vector<int> keys = Drain(buffer);
    // An ASSERT, because back() below needs at least one key.
    ASSERT_EQ(keys.size(), c.read_before_esc + 1);
    EXPECT_EQ(keys.back(), 27);
  }
}

TEST(KeyReaderTest, AFloodFillsTheBufferAndEscAfterItIsReadNext) {
  KeyReader reader(XtermKeys());
  reader.Take(std::string(1 << 20, 'q'), 0);
  EXPECT_EQ(reader.Buffer().Size(), KeyBuffer::kSize);
  reader.Buffer().Limit(KeyBuffer::kHeldUpSize);
  reader.Take(std::string(1000, 'q') + "\x1b", 1);
  // The final Esc is held as a possible sequence start until the delay has passed, and only then
  // reaches the buffer and clears it.
  reader.Settle(1 + kDelay);
  EXPECT_EQ(Drain(reader.Buffer()), std::vector<int>{27});
}

}  // namespace
}  // namespace tapir::platform
