// The harness itself, against a shell: colours, glyphs, cursor, screens, status, size, pipes.
#include "e2e/pty_session.hpp"

#include <gtest/gtest.h>

namespace tapir::e2e {
namespace {

// Returns the session without a copy or move: it is built straight in the caller's variable, as
// the class has no copy constructor.
PtySession Shell(const std::string& script, int columns = 80, int rows = 25) {
  SessionOptions options;
  options.args = {"-c", script};
  options.columns = columns;
  options.rows = rows;
  return PtySession("/bin/sh", std::move(options));
}

TEST(PtySessionTest, MapsTerminalColoursToPcColours) {
  struct Case {
    const char* sgr;
    Cell expected;
  };
  const Case kCases[] = {
      {"0", {U'X', 7, 0, false}},
      {"31", {U'X', 4, 0, false}},
      {"33;44", {U'X', 6, 1, false}},
      {"1;34", {U'X', 9, 0, false}},
      {"94", {U'X', 9, 0, false}},
      {"38;5;11", {U'X', 14, 0, false}},
      {"38;5;3;48;5;4", {U'X', 6, 1, false}},
      {"5;32", {U'X', 2, 0, true}},
      {"7;33;41", {U'X', 4, 6, false}},
      {"97;46", {U'X', 15, 3, false}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sgr);
    auto s = Shell(std::string("printf '\\033[") + c.sgr + "mX\\033[0m'");
    // WaitExit returns after the end of the output, so the cell can be read without a WaitFor.
    ASSERT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.At(1, 1), c.expected);
  }
}

TEST(PtySessionTest, ReadsGlyphsCursorAndStatus) {
  // The three octal bytes are the UTF-8 form of one character and fill one cell, so "ab" starts in
  // column 2.
  auto s = Shell("printf '\\342\\225\\224ab\\033[3;5H\\033[?25l'; exit 3");
  ASSERT_EQ(s.WaitExit(), 3);
  EXPECT_EQ(s.At(1, 1).ch, U'╔');
  EXPECT_EQ(s.RowText(1), "╔ab");
  EXPECT_EQ(s.Text(2, 1, 2), "ab");
  EXPECT_EQ(s.CursorColumn(), 5);
  EXPECT_EQ(s.CursorRow(), 3);
  EXPECT_FALSE(s.CursorVisible());
}

TEST(PtySessionTest, LeavingTheAlternateScreenShowsTheNormalOne) {
  auto s = Shell("printf 'normal\\033[?1049h\\033[Halternate'; read x; printf '\\033[?1049l'");
  ASSERT_TRUE(s.WaitFor("the alternate screen", [&] { return s.RowText(1) == "alternate"; }));
  EXPECT_TRUE(s.AltScreen());
  // Ends the shell's read, which has held the alternate screen until now; the pty turns the return
  // into a newline.
  s.Send("\r");
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.RowText(1), "normal");
  EXPECT_FALSE(s.ScreenContains("alternate"));
}

TEST(PtySessionTest, ResizeReachesTheProgram) {
  // The shell runs the trap once the current sleep is over, hence the short sleeps. stty prints
  // the rows first, so 60 columns by 20 rows reads "20 60".
  auto s = Shell("trap 'stty size; exit 0' WINCH; stty size; while :; do sleep 0.05; done", 60, 20);
  ASSERT_TRUE(s.WaitFor("the first size", [&] { return s.RowText(1) == "20 60"; }));
  s.Resize(80, 25);
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.RowText(2), "25 80");
}

TEST(PtySessionTest, RunsWithPipes) {
  const auto r =
      RunPiped("/bin/sh", {"-c", "[ -t 0 ] || echo no-tty >&2; cat; exit 4"}, ".", {}, "typed");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "typed");
  EXPECT_EQ(r.err, "no-tty\n");
}

}  // namespace
}  // namespace tapir::e2e
