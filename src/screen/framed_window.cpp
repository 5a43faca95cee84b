/*
 * Draws framed boxes with a title and a shadow, and turns such a box into a temporary window that
 * can be taken away again. Characters go out through WriteAt, which stores the text and then
 * colours it with the console's current attribute, so DrawBox switches that attribute between
 * frame and title. OpenWindow saves state and cells before it draws, and CloseWindow plays them
 * back from the same FramedWindow. Overlapping windows have to be closed in reverse order of
 * opening, since each one restores the cells it found.
 */
#include "screen/framed_window.hpp"

#include <cstddef>
#include <utility>

namespace tapir::screen {

// The values follow the field order of FrameChars: four edges as top, bottom, left, right, then
// the corners.
const std::array<FrameChars, 4> FrameStyle = {{
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
    {0xCD, 0xCD, 0xBA, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
}};

namespace {

constexpr int kLastColumn = platform::VideoMemory::kColumns;

// WriteAt on an int column, so that a box reaching past column 255 is dropped, not wrapped.
void WriteAtColumn(platform::Console& console, int column, int row, const ShortString& text) {
  if (column > kLastColumn) return;
  WriteAt(console, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), text);
}

void WriteCharAt(platform::Console& console, int column, int row, std::uint8_t c) {
  ShortString one;
  one.push_back(c);
  WriteAtColumn(console, column, row, one);
}

// The title as it fits into an inner width of w.
ShortString FitTitle(const ShortString& title, int w) {
  const int length = static_cast<int>(title.size());
  // A blank on each side needs two cells, so a width of 20 takes titles of up to 18 characters
  // whole.
  if (length <= w - 2) return ShortString(" " + title.str() + " ");
  // At this width the blanks and dots would leave no room for a letter, and w - 4 could go
  // negative and become a huge length.
  if (w <= 4) return ShortString(title.view().substr(0, static_cast<std::size_t>(w)));
  // The four cells set aside are the leading blank, two dots and the closing blank: "Key settings"
  // in a width of 10 becomes " Key se.. ".
  return ShortString(" " + title.str().substr(0, static_cast<std::size_t>(w - 4)) + ".. ");
}

}  // namespace

void WriteAt(platform::Console& console, std::uint8_t column, std::uint8_t row, ShortString text) {
  WriteCells(console.Video(), column, row, text);
  FillAttr(console.Video(), column, row, console.Attribute(),
           static_cast<std::uint8_t>(text.size()));
}

void DrawBox(platform::Console& console, std::uint8_t x, std::uint8_t y, std::uint8_t w,
             std::uint8_t h, TextAttribute frame_attr, TextAttribute title_attr,
             TextAttribute shadow_attr, std::uint8_t style, ShortString title) {
  const ShortString fitted = FitTitle(title, w);
  const FrameChars& frame = FrameStyle[style];
  // With x = 10 and w = 20 the interior is columns 11 to 30, the right edge 31 and the shadow 32.
  const int right = x + w + 1;
  const int bottom = y + h + 1;

  console.SetAttribute(frame_attr);
  WriteCharAt(console, x, y, frame.TopLeft);
  for (int i = x + 1; i <= x + w; ++i) WriteCharAt(console, i, y, frame.Top);
  WriteCharAt(console, right, y, frame.TopRight);
  for (int j = y + 1; j <= y + h; ++j) {
    WriteCharAt(console, x, j, frame.Left);
    for (int i = x + 1; i <= x + w; ++i) WriteCharAt(console, i, j, ' ');
    WriteCharAt(console, right, j, frame.Right);
  }
  WriteCharAt(console, x, bottom, frame.BottomLeft);
  for (int i = x + 1; i <= x + w; ++i) WriteCharAt(console, i, bottom, frame.Bottom);
  WriteCharAt(console, right, bottom, frame.BottomRight);

  // Tests the title itself, because an empty one is fitted to two blanks, which would cut a gap
  // into the top edge.
  if (!title.empty()) {
    console.SetAttribute(title_attr);
    // An odd remainder goes to the right: 7 characters in a width of 20 leave 6 cells before them
    // and 7 after.
    WriteAtColumn(console, x + 1 + (w - static_cast<int>(fitted.size())) / 2, y, fitted);
    console.SetAttribute(frame_attr);
  }

  if (shadow_attr == frame_attr) return;
  // The shadow recolours what lies under it and leaves its characters visible.
  const int shadow_column = x + w + 2;
  const int shadow_row = y + h + 2;
  // Starting one column in here, and one row down in the next loop, sets the shadow off from the
  // box; the strips share their corner cell.
  for (int i = x + 1; i <= shadow_column; ++i) {
    PutAttr(console.Video(), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(shadow_row),
            shadow_attr);
  }
  for (int j = y + 1; j <= shadow_row; ++j) {
    PutAttr(console.Video(), static_cast<std::uint8_t>(shadow_column), static_cast<std::uint8_t>(j),
            shadow_attr);
  }
}

void OpenWindow(platform::Console& console, std::uint8_t x, std::uint8_t y, std::uint8_t w,
                std::uint8_t h, TextAttribute frame_attr, TextAttribute title_attr,
                TextAttribute shadow_attr, std::uint8_t style, ShortString title,
                FramedWindow& window) {
  window.IsOpen = true;
  // Both saves must precede DrawBox, which changes the attribute and overwrites the cells. Opening
  // an already open window would replace the saved screen with a picture of the window itself.
  SaveState(console, window.State);
  SaveRect(console.Video(), x, y, static_cast<std::uint8_t>(x + w + 2),
           static_cast<std::uint8_t>(y + h + 2), window.Rect);
  DrawBox(console, x, y, w, h, frame_attr, title_attr, shadow_attr, style, std::move(title));
  // The console refuses an empty interior (w or h of 0) and keeps its window and cursor.
  console.SetWindow(x + 1, y + 1, x + w, y + h);
}

void CloseWindow(platform::Console& console, FramedWindow& window) {
  // The flag also keeps RestoreRect from running on a window whose block was never taken or is
  // already released.
  if (!window.IsOpen) return;
  RestoreRect(console.Video(), window.Rect);
  FreeRect(window.Rect);
  RestoreState(console, window.State);
  window.IsOpen = false;
}

}  // namespace tapir::screen
