#pragma once

#include <cstdint>
#include <memory>

#include "platform/console.hpp"
#include "platform/short_string.hpp"
#include "platform/text_attribute.hpp"
#include "platform/video_memory.hpp"

namespace tapir::screen {

// Direct cell access in absolute one-based coordinates: no cursor movement, no scrolling.
void PutChar(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
             std::uint8_t character);
void PutAttr(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
             TextAttribute attribute);
// Both clip at column 80.
void WriteCells(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
                ShortString text);
void FillAttr(platform::VideoMemory& video, std::uint8_t column, std::uint8_t row,
              TextAttribute attribute, std::uint8_t count);

// The console state a framed window disturbs.
struct ScreenState {
  TextAttribute Attribute = 0;
  platform::Corner LowerRight;
  platform::Corner UpperLeft;
  std::uint8_t CursorColumn = 1;
  std::uint8_t CursorRow = 1;
};

void SaveState(const platform::Console& console, ScreenState& state);
// Puts attribute, window corners (unchecked) and the cursor's cell back.
void RestoreState(platform::Console& console, const ScreenState& state);

// A rectangle of cells and a heap copy of their (character, attribute) pairs.
struct SavedRect {
  std::uint8_t Left = 0;
  std::uint8_t Top = 0;
  std::uint8_t Right = 0;
  std::uint8_t Bottom = 0;
  std::unique_ptr<std::uint8_t[]> Cells;
};

// Takes the block from the heap; heap exhaustion ends the program with status 203.
void SaveRect(const platform::VideoMemory& video, std::uint8_t left, std::uint8_t top,
              std::uint8_t right, std::uint8_t bottom, SavedRect& rect);
void RestoreRect(platform::VideoMemory& video, const SavedRect& rect);
void FreeRect(SavedRect& rect);

void ShowCursor(platform::Console& console);
void HideCursor(platform::Console& console);

}  // namespace tapir::screen
