// The trainer on terminals of other sizes: 80x24 shows every screen with the banner on the last
// row; a terminal too small says what it needs and how to leave; enlarging it again resumes
// exactly where the user was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/keyboard_picture.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// The cells of rows first..last.
std::vector<Cell> Rows(const PtySession& s, int first, int last) {
  // Cells come row by row, so results for the same rows can be equal only if both screens were
  // equally wide.
  std::vector<Cell> cells;
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= s.Columns(); ++column) cells.push_back(s.At(column, row));
  }
  return cells;
}

// The screen's text as one string, rows joined by blanks, so that a wrapped message reads whole.
std::string ScreenText(const PtySession& s) {
  std::string text;
  for (int row = 1; row <= s.Rows(); ++row) text += s.RowText(row) + " ";
  return text;
}

// Each test gets a fresh object and so a folder of its own, with the language files in it before a
// session starts; the sessions of one test share it.
class TerminalSizeTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteLanguage(dir_); }
  TempDir dir_;
};

TEST_F(TerminalSizeTest, EightyByTwentyFourShowsEveryScreenWithTheBannerOnTheLastRow) {
  auto tall = StartTrainer(dir_, {}, {}, 80, 25);
  auto s = StartTrainer(dir_, {}, {}, 80, 24);
  // Both sessions take the same steps, each typing its own practice line, so that their screens
  // can be compared cell by cell. Rows 1 and 2, with the line and its echo, stay out of the
  // comparison.
  for (PtySession* session : {tall.get(), s.get()}) {
    const std::string line = WaitForLine(*session);
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(session->WaitFor("the keyboard", [&] { return PictureShown(*session); }));
    ASSERT_TRUE(TypeLine(*session, line, 1, 3));
  }
  EXPECT_EQ(Rows(*s, 3, 23), Rows(*tall, 3, 23)) << s->Dump();
  EXPECT_EQ(Rows(*s, 24, 24), Rows(*tall, 25, 25)) << "the banner on row 24\n" << s->Dump();

  for (PtySession* session : {tall.get(), s.get()}) {
    session->Send(kF1);
    ASSERT_TRUE(session->WaitFor("the help window", [&] { return HelpWindowShown(*session); }));
  }
  EXPECT_EQ(Rows(*s, 6, 20), Rows(*tall, 6, 20)) << s->Dump();

  for (PtySession* session : {tall.get(), s.get()}) {
    session->Send(kEsc);  // closes the help window
    ASSERT_TRUE(
        session->WaitFor("the help window closed", [&] { return !HelpWindowShown(*session); }));
    // The wait keeps the two presses apart: this Esc goes out only once the window is gone from
    // the screen.
    session->Send(kEsc);  // the farewell screen
    ASSERT_TRUE(
        session->WaitFor("the farewell screen", [&] { return session->RowText(1) == kTitle; }));
  }
  EXPECT_EQ(Rows(*s, 1, 24), Rows(*tall, 1, 24)) << s->Dump();
  s->Send("x");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_TRUE(s->ModesRestored());
}

TEST_F(TerminalSizeTest, TooSmallTerminalSaysWhatItNeedsAndEscQuits) {
  struct Case {
    int columns;
    int rows;
  };
  // One column short, one row short, and short both ways.
  const Case kCases[] = {{79, 25}, {80, 23}, {40, 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    auto s = StartTrainer(dir_, {}, {}, c.columns, c.rows);
    const std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
    ASSERT_TRUE(s->WaitFor("the size message", [&] {
      const std::string text = ScreenText(*s);
      return text.find("at least 80 x 24") != std::string::npos &&
             text.find("this one is " + size) != std::string::npos &&
             text.find("Esc quits, Ctrl-C breaks.") != std::string::npos;
    }));
    EXPECT_FALSE(s->ScreenContains("F1 Help")) << "the trainer drawn into the small terminal";
    // If F1 opened the help window here, the Esc after it would just close that window and the
    // program would not exit.
    s->Send("a");
    s->Send(kF1);
    s->Send(kEsc);
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_TRUE(s->ModesRestored());
    EXPECT_FALSE(s->AltScreen());
    EXPECT_TRUE(s->CursorVisible());
    // The transcript is searched because text drawn earlier would be gone from the screen by now.
    EXPECT_EQ(s->Transcript().find("symbiosis"), std::string::npos);
  }
}

TEST_F(TerminalSizeTest, EnlargingResumesExactlyWhereTheUserWas) {
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(TypeLine(*s, line, 1, 5));
  s->Send(kF1);
  ASSERT_TRUE(s->WaitFor("the help window", [&] { return HelpWindowShown(*s); }));
  // Row 24 is left out: at 80x24 it carries the banner, which is looked for on its own below.
  const std::vector<Cell> before = Rows(*s, 1, 23);

  s->Resize(79, 25);
  ASSERT_TRUE(s->WaitFor("the size message", [&] { return s->ScreenContains("Esc quits"); }));
  s->Resize(80, 24);
  // Rows gives 23 * 79 = 1817 cells at the narrow size and 1840 at 80 columns, so this cannot hold
  // before the width is back.
  ASSERT_TRUE(s->WaitFor("the help window back", [&] { return Rows(*s, 1, 23) == before; }));
  EXPECT_NE(s->Row(24).find("F1"), std::string::npos) << s->Dump();

  s->Send(kEnter);  // closes the help window
  // The five characters must still stand on row 2 with the cursor at column 6. Typing then goes on
  // at the sixth.
  ASSERT_TRUE(WaitForEcho(*s, line, 5));
  ASSERT_TRUE(TypeLine(*s, line, 6, 7));
  EXPECT_EQ(s->Row(1), line);
}

}  // namespace
}  // namespace tapir::e2e
