#pragma once

#include <array>
#include <cstdint>

#include "platform/console.hpp"
#include "platform/short_string.hpp"
#include "platform/text_attribute.hpp"
#include "screen/cells.hpp"

namespace tapir::screen {

// Eight code page 437 frame characters.
struct FrameChars {
  std::uint8_t Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight;
};

extern const std::array<FrameChars, 4> FrameStyle;

// The styles, as indexes into FrameStyle. Styles 0 and 3 are the same frame of blanks.
inline constexpr std::uint8_t kBlankFrame = 0;
inline constexpr std::uint8_t kSingleLineFrame = 1;
inline constexpr std::uint8_t kDoubleLineFrame = 2;
inline constexpr std::uint8_t kBlankFrameToo = 3;

struct FramedWindow {
  bool IsOpen = false;
  ScreenState State;
  SavedRect Rect;
};

// Writes the text into the row from column, then gives those cells the current attribute.
void WriteAt(platform::Console& console, std::uint8_t column, std::uint8_t row, ShortString text);

// Draws a box whose top-left frame corner is (x, y) around an interior of w columns and h rows:
// frame and blank interior in frame_attr with the characters of FrameStyle[style] (0 to 3), a
// non-empty title centred on the top edge in title_attr (cut to fit, never over a corner), and a
// shadow one cell right of and below the frame that recolours the cells under it to shadow_attr,
// their characters kept; a shadow_attr equal to frame_attr means no shadow. Saves nothing; leaves
// the console's attribute set to frame_attr. Columns past 80 are dropped.
void DrawBox(platform::Console& console, std::uint8_t x, std::uint8_t y, std::uint8_t w,
             std::uint8_t h, TextAttribute frame_attr, TextAttribute title_attr,
             TextAttribute shadow_attr, std::uint8_t style, ShortString title);

// DrawBox over the screen, saving first the console's attribute, window and cursor and the cells
// of the rectangle (x, y) to (x + w + 2, y + h + 2), frame and shadow, whether a shadow is drawn
// or not. Leaves the console's window set to the interior, the cursor in its top-left cell and
// the attribute at frame_attr, so console output lands inside in the frame's colours until
// CloseWindow. The window must not already be open.
void OpenWindow(platform::Console& console, std::uint8_t x, std::uint8_t y, std::uint8_t w,
                std::uint8_t h, TextAttribute frame_attr, TextAttribute title_attr,
                TextAttribute shadow_attr, std::uint8_t style, ShortString title,
                FramedWindow& window);

// Restores cells, attribute, window and cursor; nothing if the window is not open.
void CloseWindow(platform::Console& console, FramedWindow& window);

}  // namespace tapir::screen
