/*
 * Runs tables of curses inputs through DecodeKey and DecodeAltKey and compares the action and the
 * DOS bytes that come back. Small helpers build the input as a character, a key code or a named
 * extended key, and another cuts the result to its valid bytes. Plain characters give one byte,
 * extended keys a zero and then a scan code, and an input with no DOS equivalent gives none. With
 * Alt the answer is the two-byte form, except for the break and a resize, which keep their own
 * actions.
 */
#include "platform/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// Must stand before curses.h, which reads it while being included to decide whether to declare its
// wide-character functions.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace tapir::platform {
namespace {

using Action = DecodedKey::Action;

// The flag is needed because curses key codes start at 257 and so share their numbers with
// characters beyond Latin-1; the value alone could not say which is meant.
CursesInput Char(std::uint32_t c) { return {false, c}; }
CursesInput Key(int code) { return {true, static_cast<std::uint32_t>(code)}; }
// The code lies above KEY_MAX, where curses numbers extended keys as it meets them. It is the same
// for each name here, so rows with different results can differ only through the name.
CursesInput Named(const char* name) { return {true, KEY_MAX + 100, name}; }

// The byte array has a fixed size and just the first `count` entries are valid. Cutting it there
// makes one vector comparison check the number of bytes as well as their values.
std::vector<int> BytesOf(const DecodedKey& key) {
  return std::vector<int>(key.bytes.begin(), key.bytes.begin() + key.count);
}

// An empty `bytes` together with kBytes stands for an input that is accepted but types nothing.
struct Case {
  const char* name;
  CursesInput input;
  Action action;
  std::vector<int> bytes;
};

// Function keys come in blocks of twelve: 1-12 plain, 13-24 Shift, 25-36 Ctrl, 37-48 Ctrl-Shift,
// 49-60 Alt. So KEY_F(52) is 48 + 4, Alt-F4, and gives 104 + 3 = 107. The digit ending an extended
// name is 1 plus Shift 1, Alt 2 and Ctrl 4: kHOM7 is Ctrl-Alt. Alt outranks Ctrl and Ctrl outranks
// Shift, so kHOM7 gives the Alt code 151, kRIT6 the Ctrl code 116, and kUP2 the plain 72. A name
// with no digit, or with 9, types nothing.
TEST(DecodeKeyTest, MapsCursesInputToTheDosByteStream) {
  const Case kCases[] = {
      {"letter", Char('a'), Action::kBytes, {'a'}},
      {"capital", Char('Z'), Action::kBytes, {'Z'}},
      {"space", Char(' '), Action::kBytes, {' '}},
      {"tilde", Char('~'), Action::kBytes, {'~'}},
      {"return", Char('\r'), Action::kBytes, {13}},
      {"newline", Char('\n'), Action::kBytes, {13}},
      {"KEY_ENTER", Key(KEY_ENTER), Action::kBytes, {13}},
      {"tab", Char('\t'), Action::kBytes, {9}},
      {"ctrl-h", Char(8), Action::kBytes, {8}},
      {"delete byte", Char(127), Action::kBytes, {8}},
      {"KEY_BACKSPACE", Key(KEY_BACKSPACE), Action::kBytes, {8}},
      {"ctrl-a", Char(1), Action::kBytes, {1}},
      {"ctrl-@", Char(0), Action::kBytes, {0, 3}},
      {"esc", Char(27), Action::kEscape, {}},
      {"ctrl-c", Char(3), Action::kBreak, {}},
      {"resize", Key(KEY_RESIZE), Action::kResize, {}},
      {"u umlaut", Char(U'ü'), Action::kBytes, {0x81}},
      {"sharp s", Char(U'ß'), Action::kBytes, {0xE1}},
      {"box line", Char(U'─'), Action::kBytes, {0xC4}},
      {"euro sign has no byte", Char(U'€'), Action::kBytes, {}},
      {"C1 control has no byte", Char(0x85), Action::kBytes, {}},
      {"F1", Key(KEY_F(1)), Action::kBytes, {0, 59}},
      {"F2", Key(KEY_F(2)), Action::kBytes, {0, 60}},
      {"F3", Key(KEY_F(3)), Action::kBytes, {0, 61}},
      {"F10", Key(KEY_F(10)), Action::kBytes, {0, 68}},
      {"F11", Key(KEY_F(11)), Action::kBytes, {0, 133}},
      {"F12", Key(KEY_F(12)), Action::kBytes, {0, 134}},
      {"shift-F1", Key(KEY_F(13)), Action::kBytes, {0, 84}},
      {"ctrl-F12", Key(KEY_F(36)), Action::kBytes, {0, 138}},
      {"alt-F4", Key(KEY_F(52)), Action::kBytes, {0, 107}},
      {"ctrl-shift-F1 has no code", Key(KEY_F(37)), Action::kBytes, {}},
      {"PgUp", Key(KEY_PPAGE), Action::kBytes, {0, 73}},
      {"PgDn", Key(KEY_NPAGE), Action::kBytes, {0, 81}},
      {"up", Key(KEY_UP), Action::kBytes, {0, 72}},
      {"down", Key(KEY_DOWN), Action::kBytes, {0, 80}},
      {"left", Key(KEY_LEFT), Action::kBytes, {0, 75}},
      {"right", Key(KEY_RIGHT), Action::kBytes, {0, 77}},
      {"home", Key(KEY_HOME), Action::kBytes, {0, 71}},
      {"end", Key(KEY_END), Action::kBytes, {0, 79}},
      {"insert", Key(KEY_IC), Action::kBytes, {0, 82}},
      {"delete", Key(KEY_DC), Action::kBytes, {0, 83}},
      {"keypad centre", Key(KEY_B2), Action::kBytes, {0, 76}},
      {"shift-tab", Key(KEY_BTAB), Action::kBytes, {0, 15}},
      {"mouse is no key", Key(KEY_MOUSE), Action::kBytes, {}},
      {"code beyond KEY_MAX", Key(KEY_MAX + 20), Action::kBytes, {}},
      {"shift-up", Named("kUP2"), Action::kBytes, {0, 72}},
      {"alt-up", Named("kUP3"), Action::kBytes, {0, 152}},
      {"shift-alt-down", Named("kDN4"), Action::kBytes, {0, 160}},
      {"ctrl-left", Named("kLFT5"), Action::kBytes, {0, 115}},
      {"ctrl-shift-right", Named("kRIT6"), Action::kBytes, {0, 116}},
      {"ctrl-alt-home", Named("kHOM7"), Action::kBytes, {0, 151}},
      {"ctrl-PgUp", Named("kPRV5"), Action::kBytes, {0, 132}},
      {"ctrl-delete", Named("kDC5"), Action::kBytes, {0, 147}},
      {"unmodified name", Named("kUP"), Action::kBytes, {}},
      {"modifier out of range", Named("kUP9"), Action::kBytes, {}},
      {"unknown name", Named("kFOO5"), Action::kBytes, {}},
  };
  for (const Case& c : kCases) {
    // The row's name goes into each failure message; EXPECT rather than ASSERT lets the rows after
    // a failing one still run.
    SCOPED_TRACE(c.name);
    const DecodedKey key = DecodeKey(c.input);
    EXPECT_EQ(key.action, c.action);
    EXPECT_EQ(BytesOf(key), c.bytes);
  }
}

// The same letter can have a byte in one page and none in another: ã is 0xC6 in 850 but types
// nothing in 437 or 852. ASCII and the box line keep their bytes in 866.
TEST(DecodeKeyTest, TakesLettersBeyondAsciiInTheLanguagesCodePage) {
  struct PageCase {
    int page;
    char32_t typed;
    std::vector<int> bytes;
  };
  const PageCase kCases[] = {
      {437, U'ü', {0x81}},
      {437, U'ã', {}},
      {850, U'ã', {0xC6}},
      {850, U'õ', {0xE4}},
      {850, U'ü', {0x81}},
      {852, U'ł', {0x88}},
      {852, U'ż', {0xBE}},
      {852, U'ã', {}},
      {866, U'я', {0xEF}},
      {866, U'Ё', {0xF0}},
      {866, U'ü', {}},
      {866, U'─', {0xC4}},
      {866, U'q', {'q'}},
      // Romanian's comma-below letters, which no DOS page holds, as the cedilla ones.
      {852, U'ș', {0xAD}},
      {852, U'ț', {0xEE}},
      {852, U'Ș', {0xB8}},
      {852, U'Ț', {0xDD}},
      {852, U'ş', {0xAD}},
      {437, U'ș', {}},
  };
  for (const PageCase& c : kCases) {
    // Printed as a number because C++20 streams refuse a char32_t.
    SCOPED_TRACE(testing::Message() << c.page << " " << static_cast<std::uint32_t>(c.typed));
    // The result is dereferenced without a check, so the table may name just those pages that
    // FindCodePage knows.
    const CodePage& page = *FindCodePage(c.page);
    const DecodedKey key = DecodeKey(Char(c.typed), page);
    EXPECT_EQ(key.action, Action::kBytes);
    // Rows that expect no bytes go on to the Alt check below as well. ã in page 437 gives nothing
    // alone but must still give two bytes with Alt.
    EXPECT_EQ(BytesOf(key), c.bytes);
    // After Esc, a letter of the page is an Alt key like any other.
    EXPECT_EQ(BytesOf(DecodeAltKey(Char(c.typed), page)).size(), 2u);
  }
}

// The scan code belongs to the physical key, so 'a' and 'A' share 30, '1' and '!' share 120, and
// Ctrl-B gives B's 48. Shift is dropped from Alt-Shift-F1, which gives Alt-F1's 104. Keys with no
// Alt code of their own give kAltOtherScanCode instead of nothing.
TEST(DecodeAltKeyTest, GivesThePcAltScanCodeAndNeverEsc) {
  const Case kCases[] = {
      {"alt-a", Char('a'), Action::kBytes, {0, 30}},
      {"alt-shift-a", Char('A'), Action::kBytes, {0, 30}},
      {"alt-q", Char('q'), Action::kBytes, {0, 16}},
      {"alt-m", Char('m'), Action::kBytes, {0, 50}},
      {"alt-z", Char('z'), Action::kBytes, {0, 44}},
      {"alt-x", Char('x'), Action::kBytes, {0, 45}},
      {"alt-1", Char('1'), Action::kBytes, {0, 120}},
      {"alt-0", Char('0'), Action::kBytes, {0, 129}},
      {"alt-!", Char('!'), Action::kBytes, {0, 120}},
      {"alt-=", Char('='), Action::kBytes, {0, 131}},
      {"alt-[", Char('['), Action::kBytes, {0, 26}},
      {"alt-/", Char('/'), Action::kBytes, {0, 53}},
      {"alt-space", Char(' '), Action::kBytes, {0, 57}},
      {"alt-esc", Char(27), Action::kBytes, {0, 1}},
      {"alt-enter", Char('\r'), Action::kBytes, {0, 28}},
      {"alt-backspace", Char(127), Action::kBytes, {0, 14}},
      {"alt-tab", Char('\t'), Action::kBytes, {0, 165}},
      {"ctrl-alt-b", Char(2), Action::kBytes, {0, 48}},
      {"alt-u umlaut", Char(U'ü'), Action::kBytes, {0, kAltOtherScanCode}},
      {"alt-F1", Key(KEY_F(1)), Action::kBytes, {0, 104}},
      {"alt-F12", Key(KEY_F(12)), Action::kBytes, {0, 140}},
      {"alt-shift-F1", Key(KEY_F(13)), Action::kBytes, {0, 104}},
      {"alt-up", Key(KEY_UP), Action::kBytes, {0, 152}},
      {"alt-PgDn", Key(KEY_NPAGE), Action::kBytes, {0, 161}},
      {"alt-delete", Key(KEY_DC), Action::kBytes, {0, 163}},
      {"alt-KEY_ENTER", Key(KEY_ENTER), Action::kBytes, {0, 28}},
      {"alt-keypad centre", Key(KEY_B2), Action::kBytes, {0, kAltOtherScanCode}},
      {"alt-unknown key", Key(KEY_MAX + 20), Action::kBytes, {0, kAltOtherScanCode}},
      {"alt-ctrl-left", Named("kLFT5"), Action::kBytes, {0, 155}},
      {"ctrl-c after esc is still the break", Char(3), Action::kBreak, {}},
      {"resize after esc is no key", Key(KEY_RESIZE), Action::kResize, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const DecodedKey key = DecodeAltKey(c.input);
    EXPECT_EQ(key.action, c.action);
    EXPECT_EQ(BytesOf(key), c.bytes);
  }
}

// The allowed ranges are the three letter rows of the PC keyboard, with 10 + 9 + 7 = 26 codes.
// Twenty-six distinct codes inside them therefore use each one exactly once.
TEST(DecodeAltKeyTest, EveryLetterHasItsOwnScanCode) {
  std::set<int> codes;
  for (char c = 'a'; c <= 'z'; ++c) {
    const DecodedKey key = DecodeAltKey(Char(static_cast<std::uint32_t>(c)));
    // An ASSERT, since the second byte read below means something only when two bytes are valid.
    ASSERT_EQ(key.count, 2) << c;
    // insert reports false in `second` when the code is already in the set, which is how two
    // letters sharing a code would show.
    EXPECT_TRUE(codes.insert(key.bytes[1]).second) << c;
    EXPECT_TRUE((key.bytes[1] >= 16 && key.bytes[1] <= 25) ||
                (key.bytes[1] >= 30 && key.bytes[1] <= 38) ||
                (key.bytes[1] >= 44 && key.bytes[1] <= 50))
        << c;
  }
}

}  // namespace
}  // namespace tapir::platform
