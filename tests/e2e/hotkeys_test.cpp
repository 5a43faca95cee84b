// The command keys on the running trainer: the help window, hiding the keyboard, the metronome
// keys, and keys that do nothing. What the help window shows is the golden picture's.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/keyboard_picture.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

constexpr std::size_t kPanelOffset = 29;  // the panel starts in column 30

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
    ASSERT_TRUE(s_->WaitFor("the help window", [&] { return HelpWindowShown(*s_); }));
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
  ASSERT_TRUE(s_->WaitFor("the help window", [&] { return HelpWindowShown(*s_); }));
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
