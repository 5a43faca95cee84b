#pragma once

// A screen where every cell differs from its neighbours, for the screen tests.

#include <cstdint>

#include "platform/video_memory.hpp"

namespace tapir::screen_test {

// Characters 'A'..'Z' and attributes 40h..5Fh, so that the test attributes stand out.
inline void FillPattern(platform::VideoMemory& video) {
  for (int row = 1; row <= platform::VideoMemory::kRows; ++row) {
    for (int column = 1; column <= platform::VideoMemory::kColumns; ++column) {
      video.SetChar(column, row, static_cast<std::uint8_t>('A' + (column + 3 * row) % 26));
      video.SetAttr(column, row, static_cast<std::uint8_t>(0x40 + (column + row) % 32));
    }
  }
}

}  // namespace tapir::screen_test
