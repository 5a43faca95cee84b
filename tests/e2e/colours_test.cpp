// Every cell of the screen in its attribute's colours, on the terminal types people use: none is
// left in the terminal's own default colours, which on a light terminal would show through.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "support/language_files.hpp"
#include "support/screen_picture.hpp"

namespace tapir::e2e {
namespace {

// The cells, at most five named, that show the terminal's default foreground or background.
std::string DefaultColouredCells(const PtySession& s) {
  int count = 0;
  std::ostringstream named;
  for (int row = 1; row <= support::kPictureRows; ++row) {
    for (int column = 1; column <= support::kPictureColumns; ++column) {
      const CellRgb rgb = s.RgbAt(column, row);
      if (rgb.fg && rgb.bg) continue;
      if (count++ < 5) {
        named << " (" << column << "," << row << ")" << (rgb.fg ? "" : " fg")
              << (rgb.bg ? "" : " bg");
      }
    }
  }
  return count == 0 ? "" : std::to_string(count) + " cells:" + named.str();
}

void ExpectScreen(PtySession& s, const std::string& name, const std::string& term) {
  const std::string golden = support::GoldenPicture(name);
  s.WaitFor(name + " under TERM=" + term, [&] { return Picture(s) == golden; });
  EXPECT_EQ(Picture(s), golden) << "TERM=" << term;
  EXPECT_EQ(DefaultColouredCells(s), "")
      << name << " under TERM=" << term << " has cells in the terminal's default colours";
}

TEST(ColoursTest, EveryCellPaintedUnderEachTerminalType) {
  TempDir dir;
  dir.Write("eng.alp", support::AlphabetFile("ab"));
  dir.Write("eng.gl4", support::FourGramTable(3, support::Everywhere({0, 1, 0})));
  for (const std::string term : {"xterm", "xterm-256color", "screen", "linux"}) {
    auto s = StartTrainer(dir, {}, {"TERM=" + term});
    ExpectScreen(*s, "start_screen", term);
    s->Send(kEsc);
    ExpectScreen(*s, "farewell_screen", term);
    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0) << "TERM=" << term;
  }
}

}  // namespace
}  // namespace tapir::e2e
