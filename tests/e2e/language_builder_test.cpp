// The language builder on a terminal: a progress bar on standard error while a large text is
// read, gone when it is done; none when the output is no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

TEST(LanguageBuilderE2eTest, ShowsAProgressBarWhileReadingALargeTextOnATerminal) {
  TempDir dir;
  std::string text;
  while (text.size() < (5u << 20)) text += "the quick brown fox jumps over the lazy dog\n";
  dir.Write("big.txt", text);
  SessionOptions options;
  options.args = {"-a", "abcdefghijklmnopqrstuvwxyz", "big", "big.txt"};
  options.dir = dir.path();
  PtySession s(TAPIR_LANGUAGE_BUILDER, options);
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_NE(s.Transcript().find("tapir-language: reading ["), std::string::npos) << s.Transcript();
  EXPECT_NE(s.Transcript().find("] 100 %"), std::string::npos);
  // The bar is wiped; the summary stays.
  EXPECT_FALSE(s.ScreenContains("reading ["));
  EXPECT_TRUE(s.ScreenContains("big: 26 letters"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "big.gl4"));

  const PipedResult piped =
      RunPiped(TAPIR_LANGUAGE_BUILDER, options.args, dir.path(), BaseEnvironment());
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace tapir::e2e
