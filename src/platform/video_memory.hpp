#pragma once

#include <array>
#include <cstdint>

#include "platform/short_string.hpp"
#include "platform/text_attribute.hpp"

namespace tapir::platform {

// The 80x25 text screen: row by row, each cell a code page 437 character byte followed by its
// attribute byte, 4000 bytes in all. Coordinates are (column, row), one-based; callers keep them
// on the screen.
class VideoMemory {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kBytes = kColumns * kRows * 2;

  VideoMemory() {
    for (int i = 0; i < kBytes; i += 2) {
      bytes_[i] = ' ';
      bytes_[i + 1] = 7;
    }
  }

  std::uint8_t Char(int column, int row) const { return bytes_[Offset(column, row)]; }
  TextAttribute Attr(int column, int row) const { return bytes_[Offset(column, row) + 1]; }
  void SetChar(int column, int row, std::uint8_t c) { bytes_[Offset(column, row)] = c; }
  void SetAttr(int column, int row, TextAttribute a) { bytes_[Offset(column, row) + 1] = a; }

  const std::array<std::uint8_t, kBytes>& Bytes() const { return bytes_; }

  static int Offset(int column, int row) { return (row - 1) * kColumns * 2 + (column - 1) * 2; }

 private:
  std::array<std::uint8_t, kBytes> bytes_{};
};

}  // namespace tapir::platform
