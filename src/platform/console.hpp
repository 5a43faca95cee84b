#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.hpp"
#include "platform/text_attribute.hpp"
#include "platform/video_memory.hpp"

namespace tapir::platform {

// A window corner as the console keeps it: zero-based column and row.
struct Corner {
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  friend bool operator==(const Corner&, const Corner&) = default;
};

// The cursor side of the text console over VideoMemory: a current attribute, a window that
// confines output, a cursor relative to that window, and the cursor's visibility.
class Console {
 public:
  explicit Console(VideoMemory& video) : video_(video) {}

  VideoMemory& Video() { return video_; }
  const VideoMemory& Video() const { return video_; }

  TextAttribute Attribute() const { return attribute_; }
  void SetAttribute(TextAttribute a) { attribute_ = a; }

  // Sets the window from one-based corners. Ignored when the upper-left corner lies right of or
  // below the lower-right one, or a corner lies off the screen; when accepted the cursor goes to
  // the window's upper-left cell.
  void SetWindow(int left, int top, int right, int bottom);

  // The corners read and written directly: no check, no cursor move.
  Corner UpperLeft() const { return upper_left_; }
  Corner LowerRight() const { return lower_right_; }
  void SetCorners(Corner upper_left, Corner lower_right) {
    upper_left_ = upper_left;
    lower_right_ = lower_right;
  }

  // Cursor position, one-based, relative to the window's upper-left corner.
  int CursorColumn() const { return cursor_column_ - upper_left_.column + 1; }
  int CursorRow() const { return cursor_row_ - upper_left_.row + 1; }
  // Absolute one-based screen cell of the cursor.
  int ScreenColumn() const { return cursor_column_ + 1; }
  int ScreenRow() const { return cursor_row_ + 1; }

  // Moves the cursor relative to the window; a target outside the window is ignored.
  void GotoXY(int column, int row);

  // Writes at the cursor in the current attribute. Past the window's right edge writing goes on
  // at column 1 of the next row; below its last row the window scrolls up.
  void Write(std::uint8_t c);
  void Write(std::string_view text);
  void Write(const ShortString& text) { Write(text.view()); }
  void Write(const char* text) { Write(std::string_view(text)); }
  // Line break: column 1 of the next row, scrolling the window on its last row.
  void WriteLine();
  void WriteLine(std::string_view text) {
    Write(text);
    WriteLine();
  }

  // Blanks the window in the current attribute; the cursor goes to its upper-left cell.
  void ClearScreen();
  // Blanks from the cursor to the window's right edge; the cursor stays.
  void ClearToEndOfLine();

  bool CursorVisible() const { return cursor_visible_; }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }

 private:
  void NextRow();
  void ScrollUp();

  VideoMemory& video_;
  TextAttribute attribute_ = 7;
  Corner upper_left_{0, 0};
  Corner lower_right_{VideoMemory::kColumns - 1, VideoMemory::kRows - 1};
  int cursor_column_ = 0;  // absolute, zero-based
  int cursor_row_ = 0;
  bool cursor_visible_ = true;
};

}  // namespace tapir::platform
