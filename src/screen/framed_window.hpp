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

struct FramedWindow {
  bool IsOpen = false;
  ScreenState State;
  SavedRect Rect;
};

// Writes the text into the row from column, then gives those cells the current attribute.
void WriteAt(platform::Console& console, std::uint8_t column, std::uint8_t row, ShortString text);

void DrawBox(platform::Console& console, std::uint8_t x, std::uint8_t y, std::uint8_t w,
             std::uint8_t h, TextAttribute frame_attr, TextAttribute title_attr,
             TextAttribute shadow_attr, std::uint8_t style, ShortString title);

void OpenWindow(platform::Console& console, std::uint8_t x, std::uint8_t y, std::uint8_t w,
                std::uint8_t h, TextAttribute frame_attr, TextAttribute title_attr,
                TextAttribute shadow_attr, std::uint8_t style, ShortString title,
                FramedWindow& window);

// Restores cells, attribute, window and cursor; nothing if the window is not open.
void CloseWindow(platform::Console& console, FramedWindow& window);

}  // namespace tapir::screen
