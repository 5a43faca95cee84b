#include "platform/terminal/frame_diff.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tapir::platform {
namespace {

std::vector<int> Changes(FrameDiff& diff, const VideoMemory& video) {
  const std::span<const int> cells = diff.Changes(video);
  return std::vector<int>(cells.begin(), cells.end());
}

std::vector<int> AllCells() {
  std::vector<int> all;
  for (int i = 0; i < FrameDiff::kCells; ++i) all.push_back(i);
  return all;
}

TEST(FrameDiffTest, EveryCellAtFirstAndAfterInvalidateNoneWhenUnchanged) {
  VideoMemory video;
  FrameDiff diff;
  EXPECT_EQ(Changes(diff, video), AllCells());
  EXPECT_TRUE(Changes(diff, video).empty());
  diff.Invalidate();
  EXPECT_EQ(Changes(diff, video), AllCells());
  EXPECT_TRUE(Changes(diff, video).empty());
}

TEST(FrameDiffTest, ListsTheCellsWhoseCharacterOrAttributeChangedInScreenOrder) {
  VideoMemory video;
  FrameDiff diff;
  diff.Changes(video);
  video.SetChar(80, 25, 'z');  // the last cell
  video.SetAttr(1, 1, 0x1F);   // the first, attribute only
  video.SetChar(80, 1, 'a');   // the end of a row and the start of the next
  video.SetChar(1, 2, 'b');
  video.SetChar(5, 3, ' ');  // written but unchanged
  video.SetAttr(5, 3, 7);
  EXPECT_EQ(Changes(diff, video), (std::vector<int>{0, 79, 80, 1999}));
  // Each change is listed once; putting a cell back is a change again.
  video.SetChar(1, 2, ' ');
  EXPECT_EQ(Changes(diff, video), (std::vector<int>{80}));
  EXPECT_TRUE(Changes(diff, video).empty());
}

}  // namespace
}  // namespace tapir::platform
