/*
 * Compares the screen's bytes with a kept copy of the last frame, lists the cells that differ,
 * then makes the new frame the copy.
 */
#include "platform/terminal/frame_diff.hpp"

#include <cstring>

namespace tapir::platform {

std::span<const int> FrameDiff::Changes(const VideoMemory& video) {
  const std::array<std::uint8_t, VideoMemory::kBytes>& bytes = video.Bytes();
  constexpr int kRowBytes = VideoMemory::kColumns * 2;
  std::size_t count = 0;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    const int first = row * kRowBytes;
    // Most rows are as they were: one comparison skips them.
    if (known_ && std::memcmp(&bytes[first], &shown_[first], kRowBytes) == 0) continue;
    for (int i = first; i < first + kRowBytes; i += 2) {
      if (!known_ || bytes[i] != shown_[i] || bytes[i + 1] != shown_[i + 1]) {
        // A cell takes two bytes, so bytes 6 and 7 both belong to cell 3, listed once.
        changed_[count++] = i / 2;
      }
    }
  }
  shown_ = bytes;
  known_ = true;
  return std::span<const int>(changed_.data(), count);
}

}  // namespace tapir::platform
