/*
 * Writes characters and attributes into video memory through a cursor confined to a window.
 * Corners and cursor are kept zero-based and absolute, while video memory is addressed from one,
 * hence the + 1 in its calls. Both line breaks and wrapping at the right edge go through NextRow,
 * which either moves the cursor down or scrolls.
 */
#include "platform/console.hpp"

namespace tapir::platform {

void Console::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || left > right || top > bottom || right > VideoMemory::kColumns ||
      bottom > VideoMemory::kRows) {
    return;
  }
  // The check above keeps the corners within the screen, so narrowing them to bytes loses nothing.
  upper_left_ = {static_cast<std::uint8_t>(left - 1), static_cast<std::uint8_t>(top - 1)};
  lower_right_ = {static_cast<std::uint8_t>(right - 1), static_cast<std::uint8_t>(bottom - 1)};
  cursor_column_ = upper_left_.column;
  cursor_row_ = upper_left_.row;
}

void Console::GotoXY(int column, int row) {
  // With a window whose left edge is screen column 11, upper_left_.column is 10, so column 1 gives
  // x = 10.
  const int x = upper_left_.column + column - 1;
  const int y = upper_left_.row + row - 1;
  if (column < 1 || row < 1 || x > lower_right_.column || y > lower_right_.row) return;
  cursor_column_ = x;
  cursor_row_ = y;
}

void Console::Write(std::uint8_t c) {
  video_.SetChar(cursor_column_ + 1, cursor_row_ + 1, c);
  video_.SetAttr(cursor_column_ + 1, cursor_row_ + 1, attribute_);
  // The wrap comes right after the last column is filled, not before the next character, so
  // writing the window's lower-right cell scrolls at once.
  if (++cursor_column_ > lower_right_.column) {
    cursor_column_ = upper_left_.column;
    NextRow();
  }
}

void Console::Write(std::string_view text) {
  for (char c : text) Write(static_cast<std::uint8_t>(c));
}

void Console::WriteLine() {
  cursor_column_ = upper_left_.column;
  NextRow();
}

void Console::NextRow() {
  if (cursor_row_ < lower_right_.row) {
    ++cursor_row_;
  } else {
    // The cursor row stays as it is: the scroll has just blanked the last row for it.
    ScrollUp();
  }
}

void Console::ScrollUp() {
  // Rows go from top to bottom because each is copied from the one below, which must not be
  // overwritten yet. A one-row window is simply blanked.
  for (int row = upper_left_.row; row <= lower_right_.row; ++row) {
    for (int col = upper_left_.column; col <= lower_right_.column; ++col) {
      if (row < lower_right_.row) {
        video_.SetChar(col + 1, row + 1, video_.Char(col + 1, row + 2));
        video_.SetAttr(col + 1, row + 1, video_.Attr(col + 1, row + 2));
      } else {
        video_.SetChar(col + 1, row + 1, ' ');
        video_.SetAttr(col + 1, row + 1, attribute_);
      }
    }
  }
}

void Console::ClearScreen() {
  for (int row = upper_left_.row; row <= lower_right_.row; ++row) {
    for (int col = upper_left_.column; col <= lower_right_.column; ++col) {
      video_.SetChar(col + 1, row + 1, ' ');
      video_.SetAttr(col + 1, row + 1, attribute_);
    }
  }
  cursor_column_ = upper_left_.column;
  cursor_row_ = upper_left_.row;
}

void Console::ClearToEndOfLine() {
  for (int col = cursor_column_; col <= lower_right_.column; ++col) {
    video_.SetChar(col + 1, cursor_row_ + 1, ' ');
    video_.SetAttr(col + 1, cursor_row_ + 1, attribute_);
  }
}

}  // namespace tapir::platform
