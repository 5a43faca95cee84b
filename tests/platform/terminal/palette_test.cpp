#include "platform/terminal/palette.hpp"

#include <gtest/gtest.h>

#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace tapir::platform {
namespace {

TEST(CursesColourTest, ReordersTheColourBits) {
  const short kExpected[16] = {
      COLOR_BLACK,     COLOR_BLUE,        COLOR_GREEN,      COLOR_CYAN,
      COLOR_RED,       COLOR_MAGENTA,     COLOR_YELLOW,     COLOR_WHITE,
      COLOR_BLACK + 8, COLOR_BLUE + 8,    COLOR_GREEN + 8,  COLOR_CYAN + 8,
      COLOR_RED + 8,   COLOR_MAGENTA + 8, COLOR_YELLOW + 8, COLOR_WHITE + 8};
  for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(CursesColour(dos), kExpected[dos]) << dos;
}

// Checks that every attribute's pair shows its own foreground and background.
void ExpectPairsMatchAttributes(const Palette& palette, int pair_limit) {
  std::vector<bool> defined(pair_limit, false);
  std::vector<Palette::PairColours> colours(pair_limit);
  for (const Palette::PairColours& p : palette.Pairs()) {
    ASSERT_GT(p.pair, 0);
    ASSERT_LT(p.pair, pair_limit);
    EXPECT_FALSE(defined[p.pair]) << "pair defined twice: " << p.pair;
    defined[p.pair] = true;
    colours[p.pair] = p;
  }
  const int mask = palette.Foregrounds() == 16 ? 15 : 7;
  for (int attribute = 0; attribute < 256; ++attribute) {
    SCOPED_TRACE(attribute);
    const CellStyle style = palette.Style(static_cast<TextAttribute>(attribute));
    const int foreground = attribute & mask;
    const int background = (attribute >> 4) & 7;
    EXPECT_EQ(style.blink, attribute >= 0x80);
    EXPECT_EQ(style.bold, palette.Foregrounds() == 8 && (attribute & 8) != 0);
    EXPECT_FALSE(style.reverse);
    if (style.pair == 0) {
      // Pair 0 is the terminal's default colours, taken for light grey on black.
      EXPECT_EQ(foreground, 7);
      EXPECT_EQ(background, 0);
      continue;
    }
    ASSERT_TRUE(defined[style.pair]);
    EXPECT_EQ(colours[style.pair].foreground, CursesColour(foreground));
    EXPECT_EQ(colours[style.pair].background, CursesColour(background));
  }
}

TEST(PaletteTest, SixteenColoursGiveEachCombinationItsPair) {
  struct PaletteCase {
    int colours, pairs;
    int foregrounds;
  };
  const PaletteCase kCases[] = {
      {256, 65536, 16}, {16, 256, 16}, {16, 129, 16}, {16, 128, 16},
      {16, 127, 8},     {8, 64, 8},    {8, 65, 8},    {88, 64, 8},
  };
  for (const PaletteCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.colours << " colours, " << c.pairs << " pairs");
    const Palette palette = Palette::For(c.colours, c.pairs);
    ASSERT_EQ(palette.Foregrounds(), c.foregrounds);
    ExpectPairsMatchAttributes(palette, c.pairs);
  }
}

TEST(PaletteTest, WithoutColoursOnlyBoldReverseAndBlinkRemain) {
  const Palette palette = Palette::For(0, 0);
  EXPECT_EQ(palette.Foregrounds(), 0);
  EXPECT_TRUE(palette.Pairs().empty());
  EXPECT_EQ(palette.Style(0x07), (CellStyle{0, false, false, false}));
  EXPECT_EQ(palette.Style(0x0F), (CellStyle{0, true, false, false}));
  EXPECT_EQ(palette.Style(0x1F), (CellStyle{0, true, false, true}));
  EXPECT_EQ(palette.Style(0x87), (CellStyle{0, false, true, false}));
  EXPECT_EQ(Palette::For(8, 63).Foregrounds(), 0);
}

}  // namespace
}  // namespace tapir::platform
