/*
 * Checks the code page 437 conversions: a round trip over the bytes 1 to 255, then fixed pairs
 * that anchor the table, then characters outside the glyph set. Byte 0 stands apart, since it
 * shows as a space and a space converts back to 0x20.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tapir::platform {
namespace {

TEST(Cp437Test, EveryByteButTheEmptyCellRoundTrips) {
  std::set<char32_t> glyphs;
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    // Two bytes with one glyph could not both be recovered from it, so the glyphs must all differ.
    EXPECT_TRUE(glyphs.insert(glyph).second) << "glyph shared";
    EXPECT_EQ(UnicodeToCp437(glyph), byte);
  }
  // The empty cell shows as a blank, the glyph of 0x20.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
}

TEST(Cp437Test, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case kCases[] = {
      {0x01, U'☺'}, {0x0F, U'☼'}, {0x10, U'►'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x81, U'ü'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xBA, U'║'}, {0xC4, U'─'},
      {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph);
    EXPECT_EQ(UnicodeToCp437(c.glyph), c.byte);
  }
}

TEST(Cp437Test, AsciiMapsToItselfAndOtherCharactersToNothing) {
  EXPECT_EQ(UnicodeToCp437(U'\0'), 0);
  EXPECT_EQ(UnicodeToCp437(U'\x03'), 3);
  EXPECT_EQ(UnicodeToCp437(U'\x1B'), 0x1B);
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  // Two characters lead to this byte: U+007F here and the glyph U'⌂' in the test above.
  EXPECT_EQ(UnicodeToCp437(U'\x7F'), 0x7F);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'ő'), -1);
  // Values from 0x80 up are not passed through: byte 0x80 belongs to U'Ç'.
  EXPECT_EQ(UnicodeToCp437(U'\u0080'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
}

}  // namespace
}  // namespace tapir::platform
