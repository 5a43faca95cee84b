// The practice history as a user has it: the settings file and TAPIR_HISTORY that turn it on,
// the database it writes, and every way the writing can fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

namespace fs = std::filesystem;

// The environment of a run whose HOME is `home`, with its XDG folders left to their defaults.
Environment HomeEnvironment(const fs::path& home, Environment extra = {}) {
  Environment env = {"HOME=" + home.string(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME="};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

void WriteSettings(const TempDir& home, std::string_view text) {
  fs::create_directories(home.path() / ".config/tapir");
  home.Write(".config/tapir/tapir.conf", text);
}

TEST(HistorySettingsEndToEnd, AFaultyFileOrVariableStopsTheRunBeforeTheTerminalAsAUsageError) {
  struct Case {
    const char* settings;  // nullptr: no file
    const char* variable;
    std::string error;  // behind "Tapir: "
  };
  const std::string file = ".config/tapir/tapir.conf:";
  const Case kCases[] = {
      {"# mine\nhistory = on\nhistroy = off\n", "", file + "3: unknown setting 'histroy'"},
      {"history = maybe\n", "", file + "1: history: 'maybe' is neither on nor off"},
      {"history\n", "on", file + "1: expected 'key = value'"},
      {nullptr, "history.db",
       "TAPIR_HISTORY: 'history.db' is neither on, off nor a path from / or ~/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    TempDir home;
    WriteLanguage(home);
    if (c.settings != nullptr) WriteSettings(home, c.settings);
    const PipedResult r = RunPiped(
        TrainerBinary(), {}, home.path(),
        BaseEnvironment(HomeEnvironment(home.path(), {std::string("TAPIR_HISTORY=") + c.variable})));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string error =
        c.settings != nullptr ? "Tapir: " + (home.path() / c.error).string() : "Tapir: " + c.error;
    EXPECT_EQ(r.err, error + "\n");
    // Answers that need no settings still come.
    EXPECT_EQ(RunPiped(TrainerBinary(), {"--version"}, home.path(),
                       BaseEnvironment(HomeEnvironment(home.path())))
                  .status,
              0);
  }
}

}  // namespace
}  // namespace tapir::e2e
