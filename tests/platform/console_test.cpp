/*
 * Drives a Console over a VideoMemory and checks the characters, attributes, window corners and
 * cursor that result. Window and cursor calls count from 1, while Corner values count from 0; the
 * cursor is read both relative to the window and as a screen position. An accepted SetWindow homes
 * the cursor, so the tests place the cursor after setting the window. Many then read columns 9 to
 * 15 around a window spanning 10 to 14, so that a write spilling over either edge shows up.
 */
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/video_memory.hpp"
#include "support/screen_text.hpp"

namespace tapir::platform {
namespace {

using support::RowText;

// Members are built in declaration order, so video must stay above the console that is built on
// it. The framework makes a new fixture for each test, so no screen contents carry over.
struct Fixture : ::testing::Test {
  VideoMemory video;
  Console console{video};
};

using ConsoleTest = Fixture;

TEST_F(ConsoleTest, SetWindowRefusesInvertedOrOffScreenWindows) {
  struct Case {
    int left, top, right, bottom;
    bool accepted;
  };
  const Case kCases[] = {
      {1, 1, 80, 25, true},    {10, 5, 70, 20, true},
      {40, 12, 40, 12, true},  {71, 5, 70, 20, false},  // left right of right
      {10, 21, 70, 20, false},                          // top below bottom
      {10, 5, 81, 20, false},  {10, 5, 70, 26, false},
      {0, 5, 70, 20, false},   {10, 0, 70, 20, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    Console fresh(video);
    // Gives each case a known state that differs from a homed cursor: cell (3, 4) of a window
    // starting at (2, 2) is screen cell (4, 5). A refused call must leave both window and cursor
    // exactly so.
    fresh.SetWindow(2, 2, 79, 24);
    fresh.GotoXY(3, 4);
    fresh.SetWindow(c.left, c.top, c.right, c.bottom);
    if (c.accepted) {
      // Corners are one less than the arguments: the window 10, 5, 70, 20 has the corners {9, 4}
      // and {69, 19}.
      EXPECT_EQ(fresh.UpperLeft(), (Corner{static_cast<std::uint8_t>(c.left - 1),
                                           static_cast<std::uint8_t>(c.top - 1)}));
      EXPECT_EQ(fresh.LowerRight(), (Corner{static_cast<std::uint8_t>(c.right - 1),
                                            static_cast<std::uint8_t>(c.bottom - 1)}));
      EXPECT_EQ(fresh.CursorColumn(), 1);
      EXPECT_EQ(fresh.CursorRow(), 1);
      EXPECT_EQ(fresh.ScreenColumn(), c.left);
      EXPECT_EQ(fresh.ScreenRow(), c.top);
    } else {
      EXPECT_EQ(fresh.UpperLeft(), (Corner{1, 1}));
      EXPECT_EQ(fresh.LowerRight(), (Corner{78, 23}));
      EXPECT_EQ(fresh.ScreenColumn(), 4);
      EXPECT_EQ(fresh.ScreenRow(), 5);
    }
  }
}

TEST_F(ConsoleTest, GotoXYIsRelativeToTheWindowAndIgnoresTargetsOutsideIt) {
  console.SetWindow(10, 5, 20, 8);  // 11 columns, 4 rows
  struct Case {
    int column, row;
    bool moves;
  };
  const Case kCases[] = {{1, 1, true},  {11, 4, true}, {5, 2, true},  {12, 1, false},
                         {1, 5, false}, {0, 1, false}, {1, 0, false}, {-3, 2, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.column << "," << c.row);
    // Returns to a cell that no case targets, so an ignored move is told apart from one that was
    // carried out.
    console.GotoXY(2, 3);
    console.GotoXY(c.column, c.row);
    const int want_column = c.moves ? c.column : 2;
    const int want_row = c.moves ? c.row : 3;
    EXPECT_EQ(console.CursorColumn(), want_column);
    EXPECT_EQ(console.CursorRow(), want_row);
    // Window column 1 is screen column 10 and window row 1 is screen row 5, hence the offsets 9
    // and 4. The last column, 11, lands on screen column 20.
    EXPECT_EQ(console.ScreenColumn(), 9 + want_column);
    EXPECT_EQ(console.ScreenRow(), 4 + want_row);
  }
}

TEST_F(ConsoleTest, WriteUsesTheCurrentAttributeAndWrapsAtTheWindowsRightEdge) {
  console.SetWindow(10, 5, 14, 7);
  console.SetAttribute(0x1F);
  console.GotoXY(4, 1);
  // Column 4 of the window is screen column 13, so "ab" fills 13 and 14, the right edge. "cd"
  // continues at screen column 10 of the next row and leaves the cursor in window column 3.
  console.Write("abcd");
  EXPECT_EQ(RowText(video, 5, 9, 15), "    ab ");
  EXPECT_EQ(RowText(video, 6, 9, 15), " cd    ");
  EXPECT_EQ(video.Attr(12, 5), 7);
  EXPECT_EQ(video.Attr(13, 5), 0x1F);
  EXPECT_EQ(video.Attr(11, 6), 0x1F);
  EXPECT_EQ(video.Attr(12, 6), 7);
  EXPECT_EQ(console.CursorColumn(), 3);
  EXPECT_EQ(console.CursorRow(), 2);
}

TEST_F(ConsoleTest, EightiethCharacterOfARowCarriesTheCursorToTheNextRow) {
  // The wrap comes with the 80th character itself and does not wait for an 81st.
  console.Write(std::string(80, 'x'));
  EXPECT_EQ(console.ScreenColumn(), 1);
  EXPECT_EQ(console.ScreenRow(), 2);
  EXPECT_EQ(RowText(video, 1), std::string(80, 'x'));
}

TEST_F(ConsoleTest, LineBreakOnTheLastRowScrollsOnlyTheWindow) {
  // Gives each row its own letter, 'A' for row 1 up to 'Y' for row 25, so that after a scroll each
  // cell tells which row it came from.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      video.SetChar(column, row, static_cast<std::uint8_t>('A' + row - 1));
    }
  }
  console.SetWindow(10, 5, 14, 7);
  console.SetAttribute(0x30);
  console.GotoXY(3, 3);
  console.WriteLine();
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 3);
  // Inside the window each row takes the letters of the one below and the last becomes blank. Rows
  // 4 and 8 and columns 9 and 15 lie outside and keep theirs.
  EXPECT_EQ(RowText(video, 4, 9, 15), "DDDDDDD");
  EXPECT_EQ(RowText(video, 5, 9, 15), "EFFFFFE");
  EXPECT_EQ(RowText(video, 6, 9, 15), "FGGGGGF");
  EXPECT_EQ(RowText(video, 7, 9, 15), "G     G");
  EXPECT_EQ(RowText(video, 8, 9, 15), "HHHHHHH");
  // Only the row scrolled in takes the current attribute; the row that moved up to row 6 still has
  // its old 7.
  EXPECT_EQ(video.Attr(10, 7), 0x30);
  EXPECT_EQ(video.Attr(14, 7), 0x30);
  EXPECT_EQ(video.Attr(15, 7), 7);
  EXPECT_EQ(video.Attr(10, 6), 7);

  // A line break above the last row only moves the cursor.
  console.GotoXY(4, 1);
  console.WriteLine();
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(RowText(video, 5, 9, 15), "EFFFFFE");
}

TEST_F(ConsoleTest, WritingTheLastCellOfTheWindowScrollsIt) {
  console.SetWindow(1, 24, 80, 25);
  console.GotoXY(1, 2);
  console.Write(std::string(79, 'a'));
  // The 79 characters before left the cursor on the window's last cell. Filling it scrolls at
  // once, so the full line is found in row 24 and the cursor waits at the start of a blank row 25.
  console.Write('z');
  EXPECT_EQ(RowText(video, 24), std::string(79, 'a') + "z");
  EXPECT_EQ(RowText(video, 25), std::string(80, ' '));
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 2);
}

TEST_F(ConsoleTest, ClearScreenBlanksOnlyTheWindowAndHomesTheCursor) {
  // Filling the last cell also scrolls, so the bottom row does not stay full. The checks keep to
  // rows 4 to 8, which hold '#' either way.
  console.Write(std::string(80 * 25, '#'));
  console.SetWindow(10, 5, 14, 7);
  console.SetAttribute(0x4E);
  console.GotoXY(3, 2);
  console.ClearScreen();
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(RowText(video, 4, 9, 15), "#######");
  for (int row = 5; row <= 7; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(RowText(video, row, 9, 15), "#     #");
    EXPECT_EQ(video.Attr(10, row), 0x4E);
    EXPECT_EQ(video.Attr(14, row), 0x4E);
    EXPECT_EQ(video.Attr(9, row), 7);
    EXPECT_EQ(video.Attr(15, row), 7);
  }
  EXPECT_EQ(RowText(video, 8, 9, 15), "#######");
}

TEST_F(ConsoleTest, ClearToEndOfLineStopsAtTheWindowsRightEdgeAndKeepsTheCursor) {
  console.Write(std::string(80 * 25, '#'));
  console.SetWindow(10, 5, 14, 7);
  console.SetAttribute(0x2A);
  console.GotoXY(3, 2);
  console.ClearToEndOfLine();
  EXPECT_EQ(console.CursorColumn(), 3);
  EXPECT_EQ(console.CursorRow(), 2);
  // Window column 3 is screen column 12: the cursor's own cell is cleared too, through column 14.
  // Columns 10 and 11, left of the cursor, stay.
  EXPECT_EQ(RowText(video, 6, 9, 15), "###   #");
  EXPECT_EQ(RowText(video, 5, 9, 15), "#######");
  EXPECT_EQ(video.Attr(11, 6), 7);
  EXPECT_EQ(video.Attr(12, 6), 0x2A);
  EXPECT_EQ(video.Attr(14, 6), 0x2A);
  EXPECT_EQ(video.Attr(15, 6), 7);
}

TEST_F(ConsoleTest, CornersAreReadAndWrittenWithoutChecksOrCursorMove) {
  console.SetWindow(10, 5, 70, 20);
  console.GotoXY(6, 3);  // screen cell (15, 7)
  // The cursor's screen cell is what stays fixed. With the window's origin moved to the screen's,
  // its relative position changes from (6, 3) to (15, 7).
  console.SetCorners(Corner{0, 0}, Corner{79, 24});
  EXPECT_EQ(console.UpperLeft(), (Corner{0, 0}));
  EXPECT_EQ(console.LowerRight(), (Corner{79, 24}));
  EXPECT_EQ(console.ScreenColumn(), 15);
  EXPECT_EQ(console.ScreenRow(), 7);
  EXPECT_EQ(console.CursorColumn(), 15);
  EXPECT_EQ(console.CursorRow(), 7);

  // Corners that SetWindow would refuse are taken as they are.
  console.SetCorners(Corner{50, 3}, Corner{20, 2});
  EXPECT_EQ(console.UpperLeft(), (Corner{50, 3}));
  EXPECT_EQ(console.LowerRight(), (Corner{20, 2}));
}

TEST(VideoMemoryTest, StartsBlankInLightGreyAndKeepsThePcLayout) {
  VideoMemory video;
  EXPECT_EQ(video.Char(1, 1), ' ');
  EXPECT_EQ(video.Attr(80, 25), 7);
  video.SetChar(3, 2, 'Q');
  video.SetAttr(3, 2, 0x9C);
  // A cell is two bytes, character then attribute, and a row is 160 bytes. Cell (3, 2) thus starts
  // at 1 * 160 + 2 * 2 = 164, and cell (80, 25) at 24 * 160 + 79 * 2 = 3998.
  EXPECT_EQ(video.Bytes()[160 + 4], 'Q');
  EXPECT_EQ(video.Bytes()[160 + 5], 0x9C);
  EXPECT_EQ(VideoMemory::Offset(80, 25), 3998);
  video.SetChar(80, 25, 'E');
  EXPECT_EQ(video.Bytes()[3998], 'E');
  EXPECT_EQ(video.Attr(80, 25), 7);
}

}  // namespace
}  // namespace tapir::platform
