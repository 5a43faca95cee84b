// The start screen, the help window over it and the farewell screen of the real binary, against
// the same golden pictures the trainer's unit tests use.
#include <gtest/gtest.h>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "support/language_files.hpp"
#include "support/screen_picture.hpp"

namespace tapir::e2e {
namespace {

// Waits until the screen shows the golden picture, then compares, so a mismatch shows its diff.
void ExpectScreen(PtySession& s, const std::string& name) {
  const std::string golden = support::GoldenPicture(name);
  s.WaitFor("the screen of the golden picture " + name, [&] { return Picture(s) == golden; });
  EXPECT_EQ(Picture(s), golden) << "the screen differs from " << support::GoldenPath(name);
}

TEST(GoldenScreensTest, StartHelpAndFarewellScreens) {
  // Two letters; every context continues with a only, so the practice line is all a.
  TempDir dir;
  dir.Write("eng.alp", support::AlphabetFile("ab"));
  dir.Write("eng.gl4", support::FourGramTable(3, support::Everywhere({0, 1, 0})));
  auto s = StartTrainer(dir);
  ExpectScreen(*s, "start_screen");
  s->Send(kF1);
  ExpectScreen(*s, "help_window");
  s->Send("x");
  ExpectScreen(*s, "start_screen");
  s->Send(kEsc);
  ExpectScreen(*s, "farewell_screen");
  s->Send("x");
  EXPECT_EQ(s->WaitExit(), 0);
}

}  // namespace
}  // namespace tapir::e2e
