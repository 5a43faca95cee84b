/*
 * Checks boxes and pop-up windows by drawing them into an in-memory screen and reading back
 * characters, colours and console state. Opening a window saves the console state and the covered
 * rectangle, draws the frame and moves the console into the interior; closing puts all of that
 * back. The width and height passed in describe the interior, so the frame adds one cell on every
 * side. Patterned backgrounds reveal cells touched by mistake.
 */
#include "screen/framed_window.hpp"

#include <gtest/gtest.h>

#include <string>

#include "screen/screen_test_util.hpp"
#include "support/screen_text.hpp"

namespace tapir::screen {
namespace {

using platform::Console;
using platform::Corner;
using platform::VideoMemory;
using screen_test::FillPattern;
using support::Cp437FromUtf8;
using support::RowText;

constexpr TextAttribute kFrame = 0x1F;
constexpr TextAttribute kTitle = 0x2E;
constexpr TextAttribute kShadow = 0x08;

TEST(FramedWindowTest, HelpWindowGeometryAndFullRestore) {
  VideoMemory video;
  FillPattern(video);
  Console console(video);
  console.SetAttribute(0x07);
  console.GotoXY(5, 24);
  const VideoMemory before = video;

  FramedWindow window;
  // The interior of 36 by 13 puts the frame's right edge at 22 + 36 + 1 = 59 and its bottom at 6 +
  // 13 + 1 = 20. The shadow attribute equals the frame's, which means no shadow is drawn.
  OpenWindow(console, 22, 6, 36, 13, 0x1F, 0x1F, 0x1F, kDoubleLineFrame, "Help", window);

  // The title with its two blanks takes 6 of the 36 cells, leaving 30, or 15 on each side.
  const std::string edge(15, '\xCD');
  EXPECT_EQ(RowText(video, 6, 22, 59), "\xC9" + edge + " Help " + edge + "\xBB");
  for (int row = 7; row <= 19; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(RowText(video, row, 22, 59), "\xBA" + std::string(36, ' ') + "\xBA");
  }
  EXPECT_EQ(RowText(video, 20, 22, 59), "\xC8" + std::string(36, '\xCD') + "\xBC");
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    for (int column = 1; column <= VideoMemory::kColumns; ++column) {
      if (column >= 22 && column <= 59 && row >= 6 && row <= 20) {
        EXPECT_EQ(video.Attr(column, row), 0x1F) << column << "," << row;
      } else {
        EXPECT_EQ(video.Char(column, row), before.Char(column, row)) << column << "," << row;
        EXPECT_EQ(video.Attr(column, row), before.Attr(column, row)) << column << "," << row;
      }
    }
  }
  EXPECT_TRUE(window.IsOpen);
  EXPECT_EQ(window.Rect.Left, 22);
  EXPECT_EQ(window.Rect.Top, 6);
  // The saved rectangle reaches one column and one row past the frame, the room a shadow would
  // take, even though none is drawn here.
  EXPECT_EQ(window.Rect.Right, 60);
  EXPECT_EQ(window.Rect.Bottom, 21);
  EXPECT_EQ(console.Attribute(), 0x1F);
  // Zero-based interior: columns 22 to 57 are screen columns 23 to 58, and rows 6 to 18 are screen
  // rows 7 to 19.
  EXPECT_EQ(console.UpperLeft(), (Corner{22, 6}));
  EXPECT_EQ(console.LowerRight(), (Corner{57, 18}));
  EXPECT_EQ(console.ScreenColumn(), 23);
  EXPECT_EQ(console.ScreenRow(), 7);

  console.Write("hi");  // console output lands in the interior
  EXPECT_EQ(RowText(video, 7, 23, 24), "hi");

  CloseWindow(console, window);
  EXPECT_FALSE(window.IsOpen);
  EXPECT_EQ(video.Bytes(), before.Bytes());
  EXPECT_EQ(console.Attribute(), 0x07);
  EXPECT_EQ(console.UpperLeft(), (Corner{0, 0}));
  EXPECT_EQ(console.LowerRight(), (Corner{79, 24}));
  EXPECT_EQ(console.ScreenColumn(), 5);
  EXPECT_EQ(console.ScreenRow(), 24);

  // A closed window is left alone, even when the screen and console have moved on.
  console.GotoXY(60, 3);
  // Leaves the cursor at 61,3, so a second restore of the console state would show as a jump back
  // to 5,24.
  console.Write('*');
  const VideoMemory after_first = video;
  CloseWindow(console, window);
  EXPECT_EQ(video.Bytes(), after_first.Bytes());
  EXPECT_EQ(console.ScreenColumn(), 61);
  EXPECT_EQ(console.ScreenRow(), 3);
}

TEST(FramedWindowTest, TitleIsFittedAndCentredOnTheTopEdge) {
  struct Case {
    int w;
    const char* title;
    const char* top;   // columns x to x + w + 1 of row y
    const char* mask;  // 'f' frame attribute, 't' title attribute
  };
  // A title gets a blank on each side when it is at most w - 2 long. At width 10 the 14 characters
  // are cut to 6 plus two dots, which the blanks bring to 10. At width 4 there is no room for
  // blanks and "Help" fills the edge. At width 9 the padded "Hi" leaves 5 cells, split into 2 on
  // the left and 3 on the right.
  const Case kCases[] = {
      {6, "Help", "┌ Help ┐", "fttttttf"},
      {5, "Help", "┌ H.. ┐", "ftttttf"},
      {4, "Help", "┌Help┐", "fttttf"},
      {10, "Pronunciation!", "┌ Pronun.. ┐", "fttttttttttf"},
      {7, "Help", "┌ Help ─┐", "fttttttff"},  // odd remainder: one more edge cell on the right
      {9, "Hi", "┌── Hi ───┐", "fffttttffff"},
      {3, "A", "┌ A ┐", "ftttf"},
      {1, "H", "┌H┐", "ftf"},  // 1 > w - 2 = -1: signed, so not " H "
      {0, "Help", "┌┐", "ff"},
      {6, "", "┌──────┐", "ffffffff"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + " \"" + c.title + "\"");
    VideoMemory video;
    FillPattern(video);
    Console console(video);
    DrawBox(console, 5, 3, static_cast<std::uint8_t>(c.w), 2, kFrame, kTitle, kFrame,
            kSingleLineFrame, c.title);
    const int right = 5 + c.w + 1;
    EXPECT_EQ(RowText(video, 3, 5, right), Cp437FromUtf8(c.top));
    std::string mask;
    for (int column = 5; column <= right; ++column) {
      const TextAttribute a = video.Attr(column, 3);
      mask.push_back(a == kFrame ? 'f' : a == kTitle ? 't' : '?');
    }
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(console.Attribute(), kFrame);
  }
}

TEST(FramedWindowTest, StylesGiveTheirFrameCharacters) {
  struct Case {
    int style;
    const char* rows[3];
  };
  // Styles 0 and 3 draw blanks, yet their cells still take the frame attribute, so the box covers
  // what was beneath it.
  const Case kCases[] = {
      {0, {"   ", "   ", "   "}},
      {1, {"┌─┐", "│ │", "└─┘"}},
      {2, {"╔═╗", "║ ║", "╚═╝"}},
      {3, {"   ", "   ", "   "}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    VideoMemory video;
    FillPattern(video);
    Console console(video);
    DrawBox(console, 40, 10, 1, 1, kFrame, kTitle, kFrame, static_cast<std::uint8_t>(c.style), "");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(RowText(video, 10 + i, 40, 42), Cp437FromUtf8(c.rows[i]));
      for (int column = 40; column <= 42; ++column) EXPECT_EQ(video.Attr(column, 10 + i), kFrame);
    }
  }
}

TEST(FramedWindowTest, ShadowRecoloursOnlyItsStrips) {
  // The second round passes the frame's own attribute as shadow, which turns the shadow off: the
  // strips must keep their old colours.
  for (TextAttribute shadow : {kShadow, kFrame}) {
    SCOPED_TRACE(static_cast<int>(shadow));
    VideoMemory video;
    FillPattern(video);
    const VideoMemory before = video;
    Console console(video);
    // Frame (10,5)-(15,8); shadow strips row 9 columns 11-16 and column 16 rows 6-9.
    DrawBox(console, 10, 5, 4, 2, kFrame, kTitle, shadow, kSingleLineFrame, "x");
    for (int row = 1; row <= VideoMemory::kRows; ++row) {
      for (int column = 1; column <= VideoMemory::kColumns; ++column) {
        const bool frame = column >= 10 && column <= 15 && row >= 5 && row <= 8;
        if (frame) continue;
        const bool strip =
            (row == 9 && column >= 11 && column <= 16) || (column == 16 && row >= 6 && row <= 9);
        EXPECT_EQ(video.Char(column, row), before.Char(column, row)) << column << "," << row;
        EXPECT_EQ(video.Attr(column, row),
                  strip && shadow != kFrame ? shadow : before.Attr(column, row))
            << column << "," << row;
      }
    }
  }
}

TEST(FramedWindowTest, ShadowedWindowRestoresEverythingFromAnInnerConsoleWindow) {
  VideoMemory video;
  FillPattern(video);
  Console console(video);
  console.SetWindow(3, 2, 78, 24);
  console.SetAttribute(0x5A);
  // Relative to the window starting at 3,2, so the cursor stands on screen cell 42,21, where
  // closing has to return it.
  console.GotoXY(40, 20);
  const VideoMemory before = video;

  FramedWindow window;
  OpenWindow(console, 30, 4, 20, 5, kFrame, kTitle, kShadow, kSingleLineFrame, "Title", window);
  // The frame spans 30,4 to 51,10, so the shadow runs along row 11 from column 31 and down column
  // 52 from row 5.
  EXPECT_EQ(video.Attr(31, 11), kShadow);  // bottom strip
  EXPECT_EQ(video.Attr(52, 5), kShadow);   // right strip
  EXPECT_EQ(console.Attribute(), kFrame);
  EXPECT_EQ(console.ScreenColumn(), 31);
  EXPECT_EQ(console.ScreenRow(), 5);
  // At 49 characters the text needs three of the five 20-column interior rows; closing has to
  // remove it together with the frame.
  console.Write("text that wraps inside the interior of the window");

  CloseWindow(console, window);
  EXPECT_EQ(video.Bytes(), before.Bytes());
  EXPECT_EQ(console.Attribute(), 0x5A);
  EXPECT_EQ(console.UpperLeft(), (Corner{2, 1}));
  EXPECT_EQ(console.LowerRight(), (Corner{77, 23}));
  EXPECT_EQ(console.ScreenColumn(), 42);
  EXPECT_EQ(console.ScreenRow(), 21);
}

TEST(FramedWindowTest, EmptyInteriorDrawsTheFrameButKeepsTheConsoleWindow) {
  struct Case {
    int w, h;
    std::vector<const char*> rows;  // from row y, columns x to x + w + 1
  };
  // With either dimension 0 there is no interior to move the console into. Width 0 also leaves no
  // room for the title, and width 3 takes its first three letters without blanks.
  const Case kCases[] = {
      {0, 2, {"┌┐", "││", "││", "└┘"}},
      {3, 0, {"┌Hel┐", "└───┘"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    VideoMemory video;
    FillPattern(video);
    Console console(video);
    console.GotoXY(7, 20);
    const VideoMemory before = video;
    FramedWindow window;
    OpenWindow(console, 12, 4, static_cast<std::uint8_t>(c.w), static_cast<std::uint8_t>(c.h),
               kFrame, kTitle, kFrame, kSingleLineFrame, "Help", window);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(RowText(video, 4 + static_cast<int>(i), 12, 12 + c.w + 1),
                Cp437FromUtf8(c.rows[i]));
    }
    EXPECT_EQ(console.UpperLeft(), (Corner{0, 0}));
    EXPECT_EQ(console.LowerRight(), (Corner{79, 24}));
    EXPECT_EQ(console.ScreenColumn(), 7);
    EXPECT_EQ(console.ScreenRow(), 20);
    CloseWindow(console, window);
    EXPECT_EQ(video.Bytes(), before.Bytes());
  }
}

}  // namespace
}  // namespace tapir::screen
