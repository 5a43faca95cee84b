/*
 * Checks that WrapWords puts as many whole words on a line as fit, shrinks runs of blanks to one
 * and cuts words longer than the width.
 */
#include "platform/terminal/text_wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapir::platform {
namespace {

TEST(WrapWordsTest, BreaksAtBlanksAndCutsOverlongWords) {
  struct WrapCase {
    const char* text;
    // A line may fill it exactly: "one two" stays whole at 7 and splits at 6. Width 0 gives no
    // lines.
    int width;
    std::vector<std::string> lines;
  };
  const WrapCase kCases[] = {
      {"needs 80 x 25; this one", 12, {"needs 80 x", "25; this one"}},
      {"one two", 7, {"one two"}},
      {"one two", 6, {"one", "two"}},
      {"  spaced   out  ", 20, {"spaced out"}},
      {"abcdefgh ij", 3, {"abc", "def", "gh", "ij"}},
      {"", 10, {}},
      {"word", 0, {}},
  };
  for (const WrapCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" " << c.width);
    EXPECT_EQ(WrapWords(c.text, c.width), c.lines);
  }
}

}  // namespace
}  // namespace tapir::platform
