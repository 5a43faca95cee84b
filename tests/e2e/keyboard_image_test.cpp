// The keyboard picture on the running trainer: its glyphs, its finger colours, hiding and showing.
#include <gtest/gtest.h>

#include <array>

#include "e2e/keyboard_picture.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

class KeyboardImageTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteLanguage(dir_); }
  TempDir dir_;
};

bool RowsBlank(const PtySession& s, int first, int last) {
  for (int row = first; row <= last; ++row) {
    if (!s.RowText(row).empty()) return false;
  }
  return true;
}

TEST_F(KeyboardImageTest, PictureStandsInRowsEightToEighteenInFingerColours) {
  auto s = StartTrainer(dir_);
  ASSERT_FALSE(WaitForLine(*s).empty());
  ASSERT_TRUE(s->WaitFor("the keyboard picture", [&] { return PictureShown(*s); }));
  EXPECT_EQ(s->At(10, 8).ch, U'┌');
  EXPECT_EQ(s->At(18, 11).ch, U'q');
  EXPECT_EQ(s->At(19, 13).ch, U'a');
  EXPECT_EQ(s->At(21, 15).ch, U'z');
  ExpectPictureColors(*s, DefaultKeyboardColors());
  for (int row = kPictureRow; row < kPictureRow + kPictureRows; ++row) {
    EXPECT_EQ(s->Text(1, row, kPictureColumn - 1), std::string(kPictureColumn - 1, ' '))
        << "row " << row;
    EXPECT_EQ(s->Text(71, row, 10), std::string(10, ' ')) << "row " << row;
  }
}

TEST_F(KeyboardImageTest, WrongKeyShowsTheHiddenPictureAgain) {
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(s->WaitFor("the keyboard picture", [&] { return PictureShown(*s); }));
  const std::vector<Cell> before = s->Snapshot();

  s->Send(kF2);
  ASSERT_TRUE(s->WaitFor("rows 8 to 18 blank", [&] { return RowsBlank(*s, 8, 18); }));
  for (int row = 8; row <= 18; ++row) {
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(s->At(column, row), CellOf(U' ', 7));
  }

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
