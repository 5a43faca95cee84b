// An unexpected failure after the terminal is taken over still leaves through the one exit path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

TEST(ExitPathTest, ThreadThatCannotStartRestoresTheTerminalAndNamesTheError) {
  TempDir dir;
  WriteLanguage(dir);
  // The sanitizers' runtime would refuse to run behind a preloaded library.
  auto s = StartTrainer(
      dir, {}, {"LD_PRELOAD=" TAPIR_NO_THREADS_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(s->WaitExit(), 1);
  // The screen had been taken over when the timer thread failed to start.
  EXPECT_NE(s->Transcript().find("\x1b[?1049h"), std::string::npos) << s->Dump();
  EXPECT_FALSE(s->AltScreen());
  EXPECT_TRUE(s->TerminalCooked());
  EXPECT_TRUE(s->CursorVisible());
  const std::string message = std::string("Tapir: ") + std::strerror(EAGAIN);
  int row = 1;
  while (row <= s->Rows() && s->RowText(row) != message) ++row;
  EXPECT_LE(row, s->Rows()) << "no line \"" << message << "\"\n" << s->Dump();
}

}  // namespace
}  // namespace tapir::e2e
