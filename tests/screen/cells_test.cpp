/*
 * Exercises writes to cells and rows, rectangle snapshots, saved console state and the cursor flag
 * against an in-memory 80 by 25 screen. Where stray writes matter, a test fills the screen with a
 * pattern, keeps a copy, runs the operation and compares the whole screen. A replaced allocation
 * operator lets one test make the snapshot's allocation fail on demand. Columns and rows are
 * one-based, while the console's window corners are zero-based.
 */
#include "screen/cells.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/program_exit.hpp"
#include "screen/screen_test_util.hpp"

namespace {
// While set, the nothrow array new (the form the rectangle snapshot uses) reports exhaustion.
bool fail_nothrow_array_new = false;
}  // namespace

// Replaces the library's nothrow form for the whole program. It forwards to the ordinary array
// new, so its memory can go back through the ordinary array delete, and turns a thrown failure
// into null, because an exception escaping a noexcept function would terminate the program.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (fail_nothrow_array_new) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace tapir::screen {
namespace {

using platform::Console;
using platform::Corner;
using platform::VideoMemory;
using screen_test::FillPattern;

enum class Op { kWriteCells, kFillAttr, kPutChar, kPutAttr };

struct CellCase {
  const char* name;
  Op op;
  std::uint8_t column;
  std::uint8_t row;
  std::string text;  // WriteCells' text; PutChar's character is text[0]
  TextAttribute attr;
  std::uint8_t count;
  // Inclusive bounds: ten characters written at column 75 change 75 to 80, and a case that must
  // change nothing uses 1 and 0, which makes the loop below run zero times.
  int first_changed;  // columns of the row that change; none when first > last
  int last_changed;
};

TEST(CellsTest, ChangeExactlyTheBytesNamed) {
  const std::string eighty(80, '#');
  const CellCase kCases[] = {
      {"write clipped at column 80", Op::kWriteCells, 75, 3, "abcdefghij", 0, 0, 75, 80},
      {"write fills row 25 without scrolling", Op::kWriteCells, 1, 25, eighty, 0, 0, 1, 80},
      {"write empty text", Op::kWriteCells, 10, 5, "", 0, 0, 1, 0},
      {"write into the last cell", Op::kWriteCells, 80, 25, "xy", 0, 0, 80, 80},
      {"write start past 80 does not wrap", Op::kWriteCells, 250, 4, "abcdefghij", 0, 0, 1, 0},
      {"fill 79 count 5", Op::kFillAttr, 79, 7, "", 0x1E, 5, 79, 80},
      {"fill row 25", Op::kFillAttr, 1, 25, "", 9, 80, 1, 80},
      {"fill count 0", Op::kFillAttr, 1, 1, "", 0x1E, 0, 1, 0},
      {"fill count 255 stops at 80", Op::kFillAttr, 1, 9, "", 0x1E, 255, 1, 80},
      {"fill start past 80 does not wrap", Op::kFillAttr, 250, 9, "", 0x1E, 10, 1, 0},
      {"put char", Op::kPutChar, 40, 12, "Z", 0, 0, 40, 40},
      {"put attr in the last cell", Op::kPutAttr, 80, 25, "", 0x2C, 0, 80, 80},
  };
  for (const CellCase& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    FillPattern(video);
    VideoMemory expected = video;
    for (int column = c.first_changed; column <= c.last_changed; ++column) {
      if (c.op == Op::kWriteCells || c.op == Op::kPutChar) {
        // The offset is counted from the start column, so column 80 of the write at 75 expects
        // text[5], 'f'.
        expected.SetChar(column, c.row, static_cast<std::uint8_t>(c.text[column - c.column]));
      } else {
        expected.SetAttr(column, c.row, c.attr);
      }
    }
    switch (c.op) {
      case Op::kWriteCells:
        WriteCells(video, c.column, c.row, ShortString(c.text));
        break;
      case Op::kFillAttr:
        FillAttr(video, c.column, c.row, c.attr, c.count);
        break;
      case Op::kPutChar:
        PutChar(video, c.column, c.row, static_cast<std::uint8_t>(c.text[0]));
        break;
      case Op::kPutAttr:
        PutAttr(video, c.column, c.row, c.attr);
        break;
    }
    EXPECT_EQ(video.Bytes(), expected.Bytes());
  }
}

TEST(SavedRectTest, WholeScreenBlockHoldsScreenMemoryAndComesBack) {
  VideoMemory video;
  FillPattern(video);
  const VideoMemory before = video;
  SavedRect rect;
  SaveRect(video, 1, 1, 80, 25, rect);
  ASSERT_NE(rect.Cells, nullptr);
  // The snapshot has the same layout as screen memory, so a full-screen block can be compared byte
  // for byte.
  EXPECT_EQ(std::memcmp(rect.Cells.get(), before.Bytes().data(), VideoMemory::kBytes), 0);

  Console console(video);
  console.SetAttribute(0x70);
  console.ClearScreen();
  RestoreRect(video, rect);
  EXPECT_EQ(video.Bytes(), before.Bytes());

  FreeRect(rect);
  // Freeing drops the buffer only; the corner coordinates keep their values.
  EXPECT_EQ(rect.Cells, nullptr);
  EXPECT_EQ(rect.Right, 80);
  EXPECT_EQ(rect.Bottom, 25);
}

TEST(SavedRectTest, SingleCellTakesTwoBytesInCharAttrOrder) {
  VideoMemory video;
  video.SetChar(7, 9, 'q');
  video.SetAttr(7, 9, 0x3A);
  SavedRect rect;
  SaveRect(video, 7, 9, 7, 9, rect);
  EXPECT_EQ(rect.Cells[0], 'q');
  EXPECT_EQ(rect.Cells[1], 0x3A);
  FreeRect(rect);
}

TEST(SavedRectTest, EveryRestorePutsBackTheOneSnapshotAndNothingElse) {
  VideoMemory video;
  FillPattern(video);
  const VideoMemory original = video;
  SavedRect rect;
  SaveRect(video, 3, 4, 10, 6, rect);

  // Two rounds with different colours: the second would fail if the first restore had consumed or
  // altered the snapshot, and the clear colour shows which cells the restore left alone.
  for (TextAttribute clear_attr : {0x70, 0x0C}) {
    SCOPED_TRACE(static_cast<int>(clear_attr));
    Console console(video);
    console.SetAttribute(clear_attr);
    console.ClearScreen();
    RestoreRect(video, rect);
    for (int row = 1; row <= VideoMemory::kRows; ++row) {
      for (int column = 1; column <= VideoMemory::kColumns; ++column) {
        const bool inside = column >= 3 && column <= 10 && row >= 4 && row <= 6;
        EXPECT_EQ(video.Char(column, row), inside ? original.Char(column, row) : ' ');
        EXPECT_EQ(video.Attr(column, row), inside ? original.Attr(column, row) : clear_attr);
      }
    }
  }
  FreeRect(rect);
}

TEST(SavedRectTest, HeapExhaustionStopsWithStatus203) {
  VideoMemory video;
  FillPattern(video);
  const VideoMemory before = video;
  SavedRect rect;
  fail_nothrow_array_new = true;
  // Stays 0 if SaveRect returns normally, so the check for 203 also proves that the program exit
  // was raised.
  int status = 0;
  try {
    SaveRect(video, 1, 1, 80, 25, rect);
  } catch (const ProgramExit& stop) {
    status = stop.status();
  }
  // The flag is shared by the whole program, so it has to be cleared before later code uses
  // nothrow array new.
  fail_nothrow_array_new = false;
  EXPECT_EQ(status, 203);
  EXPECT_EQ(video.Bytes(), before.Bytes());
}

TEST(ScreenStateTest, RestoreBringsBackAttributeCornersAndCursorCell) {
  struct Case {
    const char* name;
    int left, top, right, bottom;   // the window in force at SaveState, one-based
    int cursor_column, cursor_row;  // relative to that window
  };
  const Case kCases[] = {
      {"whole screen", 1, 1, 80, 25, 37, 14},
      {"inner window", 10, 5, 50, 20, 3, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    FillPattern(video);
    const VideoMemory before = video;
    Console console(video);
    console.SetWindow(c.left, c.top, c.right, c.bottom);
    console.GotoXY(c.cursor_column, c.cursor_row);
    console.SetAttribute(0x2B);
    // Taken while the saved window is in force: cursor 3,4 in the window starting at 10,5 is
    // screen cell 12,8.
    const int screen_column = console.ScreenColumn();
    const int screen_row = console.ScreenRow();

    ScreenState state;
    SaveState(console, state);
    // Window, attribute and cursor are all changed, so the checks cannot pass on leftovers.
    // Comparing the cursor in screen cells also catches a position restored relative to the wrong
    // window.
    console.SetWindow(30, 8, 60, 12);
    console.SetAttribute(0x71);
    console.GotoXY(5, 2);
    RestoreState(console, state);

    EXPECT_EQ(console.Attribute(), 0x2B);
    // Corners are zero-based: the window 10,5 to 50,20 is reported as 9,4 to 49,19.
    EXPECT_EQ(console.UpperLeft(), (Corner{static_cast<std::uint8_t>(c.left - 1),
                                           static_cast<std::uint8_t>(c.top - 1)}));
    EXPECT_EQ(console.LowerRight(), (Corner{static_cast<std::uint8_t>(c.right - 1),
                                            static_cast<std::uint8_t>(c.bottom - 1)}));
    EXPECT_EQ(console.ScreenColumn(), screen_column);
    EXPECT_EQ(console.ScreenRow(), screen_row);
    EXPECT_EQ(video.Bytes(), before.Bytes());
  }
}

TEST(CursorTest, HideAndShowSetTheConsoleFlag) {
  VideoMemory video;
  Console console(video);
  HideCursor(console);
  EXPECT_FALSE(console.CursorVisible());
  ShowCursor(console);
  EXPECT_TRUE(console.CursorVisible());
}
}  // namespace
}  // namespace tapir::screen
