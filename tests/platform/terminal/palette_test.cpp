/*
 * Checks how PC text attributes become curses colours, colour pairs and styles. Palette::For picks
 * 16, 8 or no foregrounds from the terminal's colour and pair counts, and a numbering for the
 * colours. A shared helper then walks the 256 attributes and confirms that each one's pair was
 * defined with the right two colours.
 */
#include "platform/terminal/palette.hpp"

#include <gtest/gtest.h>

#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace tapir::platform {
namespace {

TEST(CursesColourTest, ReordersTheColourBits) {
  // The PC has blue in bit 0 and red in bit 2, curses the reverse, so 6 (binary 110) becomes 3
  // (011), COLOR_YELLOW. The intensity bit, worth 8, stays where it is.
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
    // These two ASSERTs guard the indexing below. Pair 0 is refused because curses keeps it for
    // the default colours.
    ASSERT_GT(p.pair, 0);
    ASSERT_LT(p.pair, pair_limit);
    EXPECT_FALSE(defined[p.pair]) << "pair defined twice: " << p.pair;
    defined[p.pair] = true;
    colours[p.pair] = p;
  }
  // With 8 foregrounds the intensity bit becomes bold: 0x1E is colour 14 on 1 with 16 foregrounds,
  // but bold 6 on 1 with 8.
  const int mask = palette.Foregrounds() == 16 ? 15 : 7;
  for (int attribute = 0; attribute < 256; ++attribute) {
    SCOPED_TRACE(attribute);
    const CellStyle style = palette.Style(static_cast<TextAttribute>(attribute));
    const int foreground = attribute & mask;
    // Three bits only, since the top bit of the attribute is blink.
    const int background = (attribute >> 4) & 7;
    EXPECT_EQ(style.blink, attribute >= 0x80);
    EXPECT_EQ(style.bold, palette.Foregrounds() == 8 && (attribute & 8) != 0);
    EXPECT_FALSE(style.reverse);
    if (style.pair == 0) {
      // Pair 0 is light grey on black, which the terminal is set to as its default.
      EXPECT_EQ(foreground, 7);
      EXPECT_EQ(background, 0);
      continue;
    }
    ASSERT_TRUE(defined[style.pair]);
    EXPECT_EQ(colours[style.pair].foreground, palette.Colour(foreground));
    EXPECT_EQ(colours[style.pair].background, palette.Colour(background));
  }
}

TEST(PaletteTest, SixteenColoursGiveEachCombinationItsPair) {
  struct PaletteCase {
    int colours, pairs;
    int foregrounds;
  };
  // 16 foregrounds on 8 backgrounds make 128 combinations. Counting pair 0, that needs a limit of
  // 128; at 127 the palette falls back to 8 x 8 = 64.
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

TEST(PaletteTest, TheSixteenColoursAreThePcOnesWhereTheTerminalHasEnough) {
  using Numbering = Palette::Numbering;
  struct NumberingCase {
    int colours;
    bool terminal_palette;
    Numbering numbering;
  };
  // Direct colour needs the full 1 << 24 colours and the xterm numbering at least 256; one fewer
  // drops to the next choice. Asking for the terminal's palette overrides both.
  const NumberingCase kCases[] = {
      {1 << 24, false, Numbering::kDirect},
      {1 << 24, true, Numbering::kTerminal},
      {256, false, Numbering::kXterm256},
      {256, true, Numbering::kTerminal},
      {(1 << 24) - 1, false, Numbering::kXterm256},
      {255, false, Numbering::kTerminal},
      {88, false, Numbering::kTerminal},
      {16, false, Numbering::kTerminal},
  };
  for (const NumberingCase& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.colours << " colours, terminal's " << c.terminal_palette);
    const Palette palette = Palette::For(c.colours, 65536, c.terminal_palette);
    EXPECT_EQ(palette.Numbers(), c.numbering);
    ExpectPairsMatchAttributes(palette, 65536);
  }
  // Direct colour gives the PC's RGB values; 256 colours the nearest of xterm's cube and greys.
  const Palette direct = Palette::For(1 << 24, 65536);
  EXPECT_EQ(direct.Colour(1), 0x0000AA);
  EXPECT_EQ(direct.Colour(6), 0xAA5500);
  EXPECT_EQ(direct.Colour(9), 0x5555FF);
  const Palette xterm = Palette::For(256, 256);
  // In xterm's 6 x 6 x 6 cube, 19 is 16 + 3 and 63 is 16 + 36 + 6 + 5. Colour 7 takes grey 232 +
  // 16 = 248, whose level 8 + 16 * 10 = 168 is nearer to 0xAA than the cube's 0xAF.
  EXPECT_EQ(xterm.Colour(1), 19);   // 0x0000AF
  EXPECT_EQ(xterm.Colour(7), 248);  // 0xA8A8A8
  EXPECT_EQ(xterm.Colour(9), 63);   // 0x5F5FFF
  EXPECT_EQ(Palette::For(256, 256, true).Colour(9), CursesColour(9));
}

TEST(PaletteTest, WithoutColoursOnlyBoldReverseAndBlinkRemain) {
  const Palette palette = Palette::For(0, 0);
  EXPECT_EQ(palette.Foregrounds(), 0);
  EXPECT_TRUE(palette.Pairs().empty());
  EXPECT_EQ(palette.Style(0x07), (CellStyle{0, false, false, false}));
  EXPECT_EQ(palette.Style(0x0F), (CellStyle{0, true, false, false}));
  // A background other than black can only be shown as reverse here.
  EXPECT_EQ(palette.Style(0x1F), (CellStyle{0, true, false, true}));
  EXPECT_EQ(palette.Style(0x87), (CellStyle{0, false, true, false}));
  // One pair short of the 64 that 8 x 8 needs, so colour is given up altogether.
  EXPECT_EQ(Palette::For(8, 63).Foregrounds(), 0);
}

}  // namespace
}  // namespace tapir::platform
