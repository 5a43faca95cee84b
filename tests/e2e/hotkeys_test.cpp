// The command keys on the running trainer: the help window, hiding the keyboard, the metronome
// keys, and keys that do nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/keyboard_picture.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

constexpr int kHelpLeft = 22;
constexpr int kHelpTop = 6;
constexpr int kHelpRight = 59;
constexpr int kHelpBottom = 20;
constexpr int kLabelWidth = 7;
constexpr std::size_t kPanelOffset = 29;  // the panel starts in column 30

// The inside rows of the help window that hold text: label and description.
struct HelpLine {
  int row;  // screen row
  const char* label;
  const char* description;
};
constexpr HelpLine kHelpLines[] = {
    {8, "  F1   ", "- This window"},          {10, "  F2   ", "- Keyboard image HIDE/SHOW"},
    {12, "  F3   ", "- Metronome ON/OFF"},    {14, "  PgUp ", "- Metronome temp UP"},
    {16, "  PgDn ", "- Metronome temp DOWN"}, {19, "  Tapir version 2.91: 23 sept 2002", ""},
};

// Every row of the window as it should read, corners included.
std::u32string HelpRowChars(int row) {
  const int inner = kHelpRight - kHelpLeft - 1;
  if (row == kHelpTop) {
    return U"╔" + std::u32string(15, U'═') + U" Help " + std::u32string(15, U'═') + U"╗";
  }
  if (row == kHelpBottom) return U"╚" + std::u32string(inner, U'═') + U"╝";
  std::u32string inside(inner, U' ');
  for (const auto& l : kHelpLines) {
    if (l.row != row) continue;
    const std::string text = std::string(l.label) + l.description;
    for (std::size_t i = 0; i < text.size(); ++i) inside[i] = static_cast<unsigned char>(text[i]);
  }
  return U"║" + inside + U"║";
}

bool HelpShown(const PtySession& s) {
  for (int row = kHelpTop; row <= kHelpBottom; ++row) {
    if (s.RowChars(row).substr(kHelpLeft - 1, kHelpRight - kHelpLeft + 1) != HelpRowChars(row)) {
      return false;
    }
  }
  return !s.CursorVisible();
}

// Attribute 23 on a description, 31 everywhere else in the window.
int HelpAttribute(int column, int row) {
  for (const auto& l : kHelpLines) {
    const int first = kHelpLeft + 1 + kLabelWidth;
    const int length = static_cast<int>(std::string_view(l.description).size());
    if (l.row == row && column >= first && column < first + length) return 23;
  }
  return 31;
}

// Reports the cells that differ between two snapshots, the first few of them.
std::string Differences(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  std::ostringstream out;
  int count = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i] && count++ < 8) {
      out << " (" << i % 80 + 1 << "," << i / 80 + 1 << ") " << a[i] << " now " << b[i];
    }
  }
  return count == 0 ? std::string() : std::to_string(count) + " cells differ:" + out.str();
}

class HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteLanguage(dir_);
    s_ = StartTrainer(dir_);
    line_ = WaitForLine(*s_);
    ASSERT_FALSE(line_.empty());
    ASSERT_TRUE(s_->WaitFor("the keyboard picture", [&] { return PictureShown(*s_); }));
  }

  // Waits until the screen and the cursor are exactly as in the snapshot.
  bool WaitForScreen(const std::vector<Cell>& snapshot, int column, int row, const char* what) {
    const bool same = s_->WaitFor(what, [&] {
      return s_->Snapshot() == snapshot && s_->CursorColumn() == column && s_->CursorRow() == row &&
             s_->CursorVisible();
    });
    if (!same) ADD_FAILURE() << Differences(snapshot, s_->Snapshot());
    return same;
  }

  TempDir dir_;
  std::unique_ptr<PtySession> s_;
  std::string line_;
};

TEST_F(HotkeysTest, HelpWindowListsTheKeysInWhiteAndGreyOnBlue) {
  ASSERT_TRUE(TypeLine(*s_, line_, 1, 3));
  s_->Send(kF1);
  ASSERT_TRUE(s_->WaitFor("the help window", [&] { return HelpShown(*s_); }));
  for (int row = kHelpTop; row <= kHelpBottom; ++row) {
    for (int column = kHelpLeft; column <= kHelpRight; ++column) {
      const Cell cell = s_->At(column, row);
      EXPECT_EQ(cell, CellOf(cell.ch, HelpAttribute(column, row)))
          << "(" << column << "," << row << ")";
    }
  }
  // No shadow: the cells right of and below the frame are untouched.
  EXPECT_EQ(s_->At(kHelpRight + 1, kHelpTop + 1).bg, 0);
  EXPECT_EQ(s_->At(kHelpLeft + 1, kHelpBottom + 1).bg, 0);
}

TEST_F(HotkeysTest, AnyKeyClosesTheHelpWindowAndRestoresTheScreen) {
  struct Case {
    const char* name;
    std::string key;
  };
  const Case kCases[] = {{"Esc", std::string(kEsc)},
                         {"Enter", std::string(kEnter)},
                         {"F1", std::string(kF1)},
                         {"the awaited letter", ""}};
  int typed = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    typed += 2;
    ASSERT_TRUE(TypeLine(*s_, line_, typed - 1, typed));
    const std::vector<Cell> before = s_->Snapshot();
    s_->Send(kF1);
    ASSERT_TRUE(s_->WaitFor("the help window", [&] { return HelpShown(*s_); }));
    s_->Send(c.key.empty() ? line_.substr(static_cast<std::size_t>(typed), 1) : c.key);
    ASSERT_TRUE(WaitForScreen(before, typed + 1, 2, "the screen from before the help window"));
  }
  // Typing goes on where it stood; nothing typed in the window counted.
  ASSERT_TRUE(TypeLine(*s_, line_, typed + 1, typed + 1));
  EXPECT_EQ(s_->Row(6).find("errors   : 0"), kPanelOffset);
}

TEST_F(HotkeysTest, HelpWindowWhileWaitingForEnter) {
  ASSERT_TRUE(TypeLine(*s_, line_, 1, kLineLength));
  const std::vector<Cell> before = s_->Snapshot();
  s_->Send(kF1);
  ASSERT_TRUE(s_->WaitFor("the help window", [&] { return HelpShown(*s_); }));
  s_->Send(kEsc);
  ASSERT_TRUE(WaitForScreen(before, 1, 3, "the finished line back"));
  s_->Send(kEnter);
  EXPECT_FALSE(WaitForLine(*s_, "asd", line_).empty());
}

TEST_F(HotkeysTest, F2HidesAndShowsTheKeyboard) {
  ASSERT_TRUE(TypeLine(*s_, line_, 1, 4));
  const std::vector<Cell> before = s_->Snapshot();
  s_->Send(kF2);
  ASSERT_TRUE(s_->WaitFor("rows 8 to 18 blank", [&] {
    for (int row = 8; row <= 18; ++row) {
      if (!s_->RowText(row).empty()) return false;
    }
    return s_->CursorColumn() == 5 && s_->CursorRow() == 2;
  }));
  for (int row = 8; row <= 18; ++row) ExpectColors(*s_, row, 1, 80, 7);
  EXPECT_EQ(s_->Text(1, 1, kLineLength), line_);
  s_->Send(kF2);
  ASSERT_TRUE(WaitForScreen(before, 5, 2, "the keyboard back"));
  ASSERT_TRUE(TypeLine(*s_, line_, 5, 5));
}

TEST_F(HotkeysTest, MetronomeAndOtherKeysLeavePositionAndPanelAlone) {
  ASSERT_TRUE(TypeLine(*s_, line_, 1, 4));
  ASSERT_TRUE(s_->WaitFor("the panel", [&] { return !s_->RowText(6).empty(); }));
  const std::vector<Cell> before = s_->Snapshot();

  s_->Send(kF3);
  s_->Send(kPgUp);
  s_->Send(kPgDn);
  s_->Send(kPgDn);
  s_->Send(kF4);
  s_->SendKey(VTERM_KEY_UP);
  s_->SendKey(VTERM_KEY_LEFT);
  s_->Send(kF3);
  // F2 blanks the keyboard: by then every key before it has been handled.
  s_->Send(kF2);
  ASSERT_TRUE(s_->WaitFor("the keyboard hidden", [&] {
    return s_->RowText(8).empty() && s_->RowText(18).empty() && s_->CursorColumn() == 5 &&
           s_->CursorRow() == 2;
  }));
  const std::vector<Cell> after = s_->Snapshot();
  for (std::size_t i = 0; i < 7 * 80; ++i) {
    EXPECT_EQ(after[i], before[i]) << "(" << i % 80 + 1 << "," << i / 80 + 1 << ")";
  }

  s_->Send(kF2);
  ASSERT_TRUE(WaitForScreen(before, 5, 2, "the screen as before"));
  ASSERT_TRUE(TypeLine(*s_, line_, 5, 6));
  EXPECT_EQ(s_->Row(6).find("errors   : 0"), kPanelOffset);
}

}  // namespace
}  // namespace tapir::e2e
