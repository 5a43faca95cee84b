/*
 * Checks the code page tables in both directions, byte to character and back. The first test walks
 * the bytes 1 to 255 of each entry in kCodePages and depends on going downwards to tell which byte
 * owns a shared glyph. The second pins chosen letters to their bytes, because a table can agree
 * with itself in both directions and still hold the wrong letters.
 */
#include "platform/code_page.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tapir::platform {
namespace {

TEST(CodePageTest, EverySupportedPageRoundTripsEveryByteButTheEmptyCell) {
  for (const CodePage& page : kCodePages) {
    SCOPED_TRACE(page.number);
    // Compares addresses: the lookup must return the table's own entry, so two entries with the
    // same number would fail here.
    EXPECT_EQ(FindCodePage(page.number), &page);
    std::set<char32_t> glyphs;
    // The upper half first: a character that the control range shows as well is typed as the
    // upper half's byte.
    for (int byte = 255; byte >= 1; --byte) {
      SCOPED_TRACE(byte);
      const char32_t glyph = page.ToUnicode(static_cast<std::uint8_t>(byte));
      // The insert fails when a higher byte has already shown this glyph. That is allowed only
      // below 0x20, and the reverse lookup must then give the byte from 0x80 up.
      if (!glyphs.insert(glyph).second) {
        EXPECT_LT(byte, 0x20) << "glyph shared within a half";
        EXPECT_GE(page.FromUnicode(glyph), 0x80);
        continue;
      }
      EXPECT_EQ(page.FromUnicode(glyph), byte);
      // The lower half is the same in every page.
      if (byte < 0x80) {
        EXPECT_EQ(glyph, Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
      }
    }
  }
  EXPECT_EQ(FindCodePage(1252), nullptr);
  EXPECT_EQ(FindCodePage(0), nullptr);
}

TEST(CodePageTest, EachPageHoldsItsLanguagesLetters) {
  struct Case {
    int page;
    // Zero marks a letter that the page lacks; the loop below then expects -1 from the reverse
    // lookup.
    std::uint8_t byte;
    char32_t glyph;  // 0: the letter is not in the page
  };
  // The last three: the bytes that page 857 leaves undefined show code page 437's glyphs.
  const Case kCases[] = {
      {437, 0x81, U'ü'},  {437, 0xE1, U'ß'},  {437, 0xA4, U'ñ'},  {437, 0, U'ã'},
      {437, 0, U'ł'},     {850, 0x81, U'ü'},  {850, 0xC6, U'ã'},  {850, 0xE4, U'õ'},
      {850, 0x87, U'ç'},  {850, 0, U'ą'},     {852, 0xA5, U'ą'},  {852, 0x86, U'ć'},
      {852, 0xA9, U'ę'},  {852, 0x88, U'ł'},  {852, 0xE4, U'ń'},  {852, 0xA2, U'ó'},
      {852, 0x98, U'ś'},  {852, 0xAB, U'ź'},  {852, 0xBE, U'ż'},  {852, 0, U'ã'},
      {866, 0x80, U'А'},  {866, 0xA0, U'а'},  {866, 0xE0, U'р'},  {866, 0xEF, U'я'},
      {866, 0xF1, U'ё'},  {866, 0, U'ü'},     {737, 0x98, U'α'},  {737, 0xE0, U'ω'},
      {737, 0xE1, U'ά'},  {737, 0xAA, U'ς'},  {737, 0x91, U'Σ'},  {737, 0, U'ü'},
      {775, 0xD0, U'ą'},  {775, 0xD3, U'ė'},  {775, 0xD7, U'ū'},  {775, 0x85, U'ģ'},
      {775, 0xEC, U'ņ'},  {775, 0xE4, U'õ'},  {775, 0, U'ş'},     {857, 0xA7, U'ğ'},
      {857, 0x8D, U'ı'},  {857, 0x9F, U'ş'},  {857, 0x98, U'İ'},  {857, 0x87, U'ç'},
      {857, 0, U'ł'},     {865, 0x91, U'æ'},  {865, 0x9B, U'ø'},  {865, 0x86, U'å'},
      {865, 0x9D, U'Ø'},  {865, 0, U'ã'},     {1125, 0xF3, U'ґ'}, {1125, 0xF5, U'є'},
      {1125, 0xF7, U'і'}, {1125, 0xF9, U'ї'}, {1125, 0xEB, U'ы'}, {1125, 0, U'ў'},
      {857, 0xD5, U'╒'},  {857, 0xE7, U'τ'},  {857, 0xF2, U'≥'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.page << " " << static_cast<std::uint32_t>(c.glyph));
    // Dereferenced without a check, so a page named in kCases must exist in kCodePages.
    const CodePage& page = *FindCodePage(c.page);
    if (c.byte == 0) {
      EXPECT_EQ(page.FromUnicode(c.glyph), -1);
    } else {
      EXPECT_EQ(page.ToUnicode(c.byte), c.glyph);
      EXPECT_EQ(page.FromUnicode(c.glyph), c.byte);
    }
  }
}

}  // namespace
}  // namespace tapir::platform
