// Frames and the keyboard picture are drawn from bytes that show the same glyph in every
// supported code page, so they look alike whatever page a language is written in.
#include <gtest/gtest.h>

#include <set>

#include "langdata/settings.hpp"
#include "platform/code_page.hpp"
#include "platform/console.hpp"
#include "platform/video_memory.hpp"
#include "screen/framed_window.hpp"
#include "screen/keyboard_image.hpp"

namespace tapir::screen {
namespace {

TEST(CodePageFramesTest, FrameAndPictureBytesShowTheSameGlyphInEveryPage) {
  std::set<std::uint8_t> bytes;
  for (const FrameChars& f : FrameStyle) {
    bytes.insert(
        {f.Top, f.Bottom, f.Left, f.Right, f.TopLeft, f.TopRight, f.BottomLeft, f.BottomRight});
  }
  platform::VideoMemory video;
  platform::Console console(video);
  langdata::LanguageTexts texts;
  langdata::ColorSettings colors;
  DrawKeyboard(console, true, texts, colors);
  for (int row = 1; row <= platform::VideoMemory::kRows; ++row) {
    for (int column = 1; column <= platform::VideoMemory::kColumns; ++column) {
      bytes.insert(video.Char(column, row));
    }
  }
  ASSERT_TRUE(bytes.count(0xC4) && bytes.count(0xC5) && bytes.count(0xCD));
  for (const platform::CodePage& page : platform::kCodePages) {
    SCOPED_TRACE(page.number);
    for (std::uint8_t b : bytes) {
      EXPECT_EQ(page.ToUnicode(b), platform::kCodePage437.ToUnicode(b)) << static_cast<int>(b);
    }
  }
}

}  // namespace
}  // namespace tapir::screen
