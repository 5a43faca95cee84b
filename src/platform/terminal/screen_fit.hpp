#pragma once

#include <string>

#include "platform/video_memory.hpp"

// How the 80x25 screen is laid onto a terminal of some size. Nothing here calls curses.
namespace tapir::platform {

// The smallest terminal the trainer runs in: no screen uses row 24, so 24 rows are enough.
inline constexpr int kMinTerminalColumns = VideoMemory::kColumns;
inline constexpr int kMinTerminalRows = VideoMemory::kRows - 1;

enum class ScreenFit {
  kWhole,         // every row, in the terminal's top-left corner
  kWithoutRow24,  // exactly 24 rows: rows 1-23 on top, row 25 on the terminal's last row
  kTooSmall,      // the screen does not fit; the size message is shown instead
};

// The fit on a terminal of `columns` x `rows`. A terminal of exactly 24 rows takes the screen
// only while row 24 shows nothing (`row24_blank`), so that nothing drawn there is hidden.
ScreenFit FitScreen(int columns, int rows, bool row24_blank);

// The terminal row (zero-based) that shows screen row `row` (one-based) under `fit`; -1 for a
// row that is not shown.
int TerminalRow(int row, ScreenFit fit);

// True when the row holds blanks only (space, 0 or 255), all on one background colour.
bool RowIsBlank(const VideoMemory& video, int row);

// The size message of a terminal of `columns` x `rows` that is too small for the screen, which
// needs `needed_rows` rows now: what is needed, what there is, and how to leave.
std::string TooSmallMessage(int columns, int rows, int needed_rows);

}  // namespace tapir::platform
