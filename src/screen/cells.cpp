/*
 * Reads and writes screen cells directly in video memory, and copies console state and rectangles
 * of cells out so that a caller can put them back. The two run writers clip at the right edge,
 * while the single-cell ones pass their coordinates on unchanged. A rectangle is saved and
 * restored by walking its stored corners in the same order, so the bytes carry no positions of
 * their own.
 */
#include "screen/cells.hpp"

#include <algorithm>
#include <cstddef>
#include <new>

#include "platform/program_exit.hpp"

namespace tapir::screen {

namespace {

constexpr int kLastColumn = platform::VideoMemory::kColumns;

// Block size of a rectangle, recomputed from its corners; an inverted rectangle holds no cells.
std::size_t RectBytes(const SavedRect& rect) {
  // The clamp keeps an inverted side from becoming a huge size_t. Columns 10 to 13 and rows 5 to 6
  // give 4 * 2 * 2 = 16 bytes.
  const int columns = std::max(0, rect.Right - rect.Left + 1);
  const int rows = std::max(0, rect.Bottom - rect.Top + 1);
  return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * 2;
}

}  // namespace

void PutChar(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
             std::uint8_t character) {
  video.SetChar(column, row, character);
}

void PutAttr(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
             TextAttribute attribute) {
  video.SetAttr(column, row, attribute);
}

void WriteCells(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
                ShortString text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int target = column + static_cast<int>(i);  // int: no 8-bit wrap-around
    // Five characters from column 78 fill 78, 79 and 80; the other two are dropped.
    if (target > kLastColumn) break;
    video.SetChar(target, row, text[i]);
  }
}

void FillAttr(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
              TextAttribute attribute, std::uint8_t count) {
  for (int i = 0; i < count; ++i) {
    const int target = column + i;
    if (target > kLastColumn) break;
    video.SetAttr(target, row, attribute);
  }
}

void SaveState(const platform::Console& console, ScreenState& state) {
  state.Attribute = console.Attribute();
  state.LowerRight = console.LowerRight();
  state.UpperLeft = console.UpperLeft();
  state.CursorColumn = static_cast<std::uint8_t>(console.CursorColumn());
  state.CursorRow = static_cast<std::uint8_t>(console.CursorRow());
}

void RestoreState(platform::Console& console, const ScreenState& state) {
  console.SetAttribute(state.Attribute);
  // The corners go back before the cursor, so the cursor is placed with the saved window in force.
  console.SetCorners(state.UpperLeft, state.LowerRight);
  console.GotoXY(state.CursorColumn, state.CursorRow);
}

void SaveRect(const platform::VideoMemory& video, std::uint8_t left, std::uint8_t top,
              std::uint8_t right, std::uint8_t bottom, SavedRect& rect) {
  rect.Left = left;
  rect.Top = top;
  rect.Right = right;
  rect.Bottom = bottom;
  // The nothrow form returns null on exhaustion, which the next line tests; an empty rectangle
  // still yields a non-null pointer.
  rect.Cells.reset(new (std::nothrow) std::uint8_t[RectBytes(rect)]);
  if (rect.Cells == nullptr) OutOfMemoryStop();
  std::size_t at = 0;
  // The int counters let both loops end even when a corner is 255.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      rect.Cells[at++] = video.Char(column, row);
      rect.Cells[at++] = video.Attr(column, row);
    }
  }
}

// Needs the block still held: FreeRect drops the cells but leaves the corners, so they don't tell
// whether there is anything to restore.
void RestoreRect(platform::VideoMemory& video, const SavedRect& rect) {
  std::size_t at = 0;
  for (int row = rect.Top; row <= rect.Bottom; ++row) {
    for (int column = rect.Left; column <= rect.Right; ++column) {
      video.SetChar(column, row, rect.Cells[at++]);
      video.SetAttr(column, row, rect.Cells[at++]);
    }
  }
}

void FreeRect(SavedRect& rect) { rect.Cells.reset(); }

void ShowCursor(platform::Console& console) { console.SetCursorVisible(true); }

void HideCursor(platform::Console& console) { console.SetCursorVisible(false); }

}  // namespace tapir::screen
