#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/video_memory.hpp"

namespace tapir::platform {

// Which cells of the text screen changed since the frame last handed to the terminal, so that
// only those are drawn again. Knows nothing of curses: it keeps its own copy of that frame.
class FrameDiff {
 public:
  static constexpr int kCells = VideoMemory::kColumns * VideoMemory::kRows;

  FrameDiff() { changed_.fill(0); }

  // Forgets the last frame (the terminal's contents are unknown): the next Changes lists every
  // cell.
  void Invalidate() { known_ = false; }

  // The cells whose character or attribute differs from the last frame, as zero-based indices
  // (row - 1) * kColumns + (column - 1) in screen order; every cell at first and after
  // Invalidate. Records `video` as the last frame. The span lives until the next call.
  std::span<const int> Changes(const VideoMemory& video);

 private:
  bool known_ = false;
  std::array<std::uint8_t, VideoMemory::kBytes> shown_{};
  std::array<int, kCells> changed_;
};

}  // namespace tapir::platform
