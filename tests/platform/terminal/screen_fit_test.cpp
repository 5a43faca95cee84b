/*
 * Checks how the 80 x 25 PC screen is fitted to a terminal: whole, without row 24 when there are
 * just 24 rows and that row is blank, or not at all. The fit then decides where each PC row goes,
 * and a message covers terminals that are too small.
 */
#include "platform/terminal/screen_fit.hpp"

#include <gtest/gtest.h>

namespace tapir::platform {
namespace {

TEST(ScreenFitTest, SizesGiveTheirFit) {
  struct Case {
    int columns;
    int rows;
    bool row24_blank;
    ScreenFit fit;
  };
  const Case kCases[] = {
      {80, 25, false, ScreenFit::kWhole},       {132, 50, false, ScreenFit::kWhole},
      {80, 24, true, ScreenFit::kWithoutRow24}, {100, 24, true, ScreenFit::kWithoutRow24},
      {80, 24, false, ScreenFit::kTooSmall},    {79, 25, true, ScreenFit::kTooSmall},
      {80, 23, true, ScreenFit::kTooSmall},     {0, 0, true, ScreenFit::kTooSmall},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    EXPECT_EQ(FitScreen(c.columns, c.rows, c.row24_blank), c.fit);
  }
}

TEST(ScreenFitTest, TwentyFourRowsPutTheBannerOnTheLastRowAndLeaveRow24Out) {
  // PC rows count from 1 and terminal rows from 0, and -1 means the row is not shown. With row 24
  // left out, row 25 moves up to 23.
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(TerminalRow(row, ScreenFit::kWithoutRow24), row - 1);
  EXPECT_EQ(TerminalRow(24, ScreenFit::kWithoutRow24), -1);
  EXPECT_EQ(TerminalRow(25, ScreenFit::kWithoutRow24), 23);
  EXPECT_EQ(TerminalRow(24, ScreenFit::kWhole), 23);
  EXPECT_EQ(TerminalRow(25, ScreenFit::kWhole), 24);
  EXPECT_EQ(TerminalRow(1, ScreenFit::kTooSmall), -1);
}

TEST(ScreenFitTest, RowIsBlankOnlyWhenNothingOnItCanBeSeen) {
  VideoMemory video;
  EXPECT_TRUE(RowIsBlank(video, 24));
  for (int column = 1; column <= 80; ++column) video.SetAttr(column, 24, 0x1F);
  // Characters 0 and 0xFF draw nothing, just as a space does. The background must be the same
  // across the row: 0x9E and 0x1F both have background 1.
  video.SetChar(3, 24, 0);
  video.SetChar(4, 24, 0xFF);
  video.SetAttr(5, 24, 0x9E);  // another foreground and the blink bit: nothing shows on a blank
  EXPECT_TRUE(RowIsBlank(video, 24)) << "a cleared row in the screen colour";

  // Each change is made on its own copy, so the two reasons for a visible row are tested
  // separately.
  VideoMemory with_text = video;
  with_text.SetChar(80, 24, 'x');
  EXPECT_FALSE(RowIsBlank(with_text, 24));
  VideoMemory with_colour = video;
  with_colour.SetAttr(40, 24, 0x4F);
  EXPECT_FALSE(RowIsBlank(with_colour, 24)) << "a red cell on a blue row";
}

TEST(ScreenFitTest, TooSmallMessageSaysWhatIsNeededAndHowToLeave) {
  EXPECT_EQ(TooSmallMessage(79, 25, 24),
            "Tapir needs a terminal of at least 80 x 24; this one is 79 x 25. Enlarge it to go "
            "on. Esc quits, Ctrl-C breaks.");
  // The third argument is the number of rows needed, so the same terminal can be told 24 or 25.
  EXPECT_TRUE(
      TooSmallMessage(80, 24, 25).starts_with("Tapir needs a terminal of at least 80 x 25;"));
}

}  // namespace
}  // namespace tapir::platform
