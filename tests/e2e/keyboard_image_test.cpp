// The keyboard picture on the running trainer: hidden with F2, it comes back with the first wrong
// key and stays. How it looks is the golden start screen's.
#include <gtest/gtest.h>

#include "e2e/keyboard_picture.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

bool RowsBlank(const PtySession& s, int first, int last) {
  for (int row = first; row <= last; ++row) {
    if (!s.RowText(row).empty()) return false;
  }
  return true;
}

TEST(KeyboardImageTest, WrongKeyShowsTheHiddenPictureAgain) {
  TempDir dir;
  WriteLanguage(dir);
  auto s = StartTrainer(dir);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(s->WaitFor("the keyboard picture", [&] { return PictureShown(*s); }));
  const std::vector<Cell> before = s->Snapshot();

  s->Send(kF2);
  ASSERT_TRUE(s->WaitFor("rows 8 to 18 blank", [&] { return RowsBlank(*s, 8, 18); }));

  // Typing correctly leaves it hidden; the first wrong key brings it back, and it stays.
  ASSERT_TRUE(TypeLine(*s, line, 1, 2));
  EXPECT_TRUE(RowsBlank(*s, 8, 18));
  s->Send(std::string(1, WrongKey("asd")));
  ASSERT_TRUE(s->WaitFor("the picture back after a wrong key", [&] { return PictureShown(*s); }));
  EXPECT_EQ(s->At(3, 2).fg, 12);
  ASSERT_TRUE(TypeLine(*s, line, 3, 5));
  const std::vector<Cell> after = s->Snapshot();
  for (int row = 8; row <= 18; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * 80 + column - 1);
      EXPECT_EQ(after[i], before[i]) << "(" << column << "," << row << ")";
    }
  }
}

}  // namespace
}  // namespace tapir::e2e
