/*
 * Decides whether the screen fits the terminal, maps screen rows to terminal lines accordingly,
 * and words the message for a terminal that is too small. The answer of RowIsBlank for row 24 goes
 * into FitScreen, whose result TerminalRow then takes.
 */
#include "platform/terminal/screen_fit.hpp"

namespace tapir::platform {

namespace {
constexpr int kRowLeftOut = 24;
}  // namespace

ScreenFit FitScreen(int columns, int rows, bool row24_blank) {
  if (columns < kMinTerminalColumns || rows < kMinTerminalRows) return ScreenFit::kTooSmall;
  if (rows >= VideoMemory::kRows) return ScreenFit::kWhole;
  return row24_blank ? ScreenFit::kWithoutRow24 : ScreenFit::kTooSmall;
}

int TerminalRow(int row, ScreenFit fit) {
  switch (fit) {
    case ScreenFit::kWhole:
      return row - 1;
    case ScreenFit::kWithoutRow24:
      if (row == kRowLeftOut) return -1;
      return row < kRowLeftOut ? row - 1 : row - 2;
    case ScreenFit::kTooSmall:
      break;
  }
  return -1;
}

bool RowIsBlank(const VideoMemory& video, int row) {
  // The first cell sets the background to match. The mask drops the foreground and blink bits:
  // 0x07 and 0x0F agree, 0x17 does not.
  const int background = video.Attr(1, row) & 0x70;
  for (int column = 1; column <= VideoMemory::kColumns; ++column) {
    const std::uint8_t ch = video.Char(column, row);
    if (ch != ' ' && ch != 0 && ch != 0xFF) return false;
    if ((video.Attr(column, row) & 0x70) != background) return false;
  }
  return true;
}

std::string TooSmallMessage(int columns, int rows, int needed_rows) {
  return "Tapir needs a terminal of at least " + std::to_string(kMinTerminalColumns) + " x " +
         std::to_string(needed_rows) + "; this one is " + std::to_string(columns) + " x " +
         std::to_string(rows) + ". Enlarge it to go on. Esc quits, Ctrl-C breaks.";
}

}  // namespace tapir::platform
