/*
 * Checks the way from an argument list to what the program prints. ParseCommandLine turns the
 * arguments into an action, lesson flags, language arguments and an error text, and two tables of
 * cases pin these down. RunInfoAction then takes such a parsed command and writes to string
 * streams, so its exit status and both outputs can be compared. ListLanguages is tested on its
 * own, over folders that exist only in the in-memory file service.
 */
#include "trainer/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/memory_files.hpp"

namespace tapir::trainer {
namespace {

// Options are read from the front until the first argument that is not one, or until a lone "--",
// which is dropped itself. An unknown option wins over a known one before it: "--help --bogus" is
// Usage, not Help.
TEST(CommandLineTest, LeadingDoubleDashArgumentsAreOptionsTheRestIsTheLanguage) {
  using enum CommandAction;
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    std::vector<std::string> language;
    // Cases that leave this out expect no error text.
    const char* error = "";
  };
  const Case kCases[] = {
      {{}, Train, {}},
      {{"deu", "xy"}, Train, {"deu", "xy"}},
      {{"--help"}, Help, {}},
      {{"--version", "deu"}, Version, {"deu"}},
      {{"--list"}, List, {}},
      {{"--list", "--help"}, List, {}},  // the first one decides
      {{"--", "--odd"}, Train, {"--odd"}},
      {{"-h"}, Help, {}},  // the short spelling of --help
      {{"-h", "deu"}, Help, {"deu"}},
      {{"--list", "-h"}, List, {}},
      {{"-x"}, Train, {"-x"}},  // any other one dash: a language name
      {{"--", "-h"}, Train, {"-h"}},
      {{"deu", "--help"}, Train, {"deu", "--help"}},  // only a first argument can be an option
      {{"--bogus"}, Usage, {}, "tapir: unknown option '--bogus'"},
      {{"--help", "--bogus"}, Usage, {}, "tapir: unknown option '--bogus'"},
      {{"--help=x"}, Usage, {}, "tapir: unknown option '--help=x'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine command = ParseCommandLine(c.arguments);
    EXPECT_EQ(command.Action, c.action);
    EXPECT_EQ(command.LanguageArguments, c.language);
    EXPECT_EQ(command.Error, c.error);
  }
}

// Learn and Reset are flags beside the action, so "--learn --help" is Help with Learn still set.
// Whether options fit together cannot depend on their order: "--plan --learn" is as good as
// "--learn --plan". After a usage error the flags read so far stay set, but the language is empty,
// as with "--reset eng".
TEST(CommandLineTest, LessonOptions) {
  using enum CommandAction;
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    bool learn, reset;
    std::vector<std::string> language;
    const char* error = "";
  };
  const Case kCases[] = {
      {{"--learn"}, Train, true, false, {}},
      {{"--learn", "deu"}, Train, true, false, {"deu"}},
      {{"--learn", "--plan", "rus"}, LessonPlan, true, false, {"rus"}},
      {{"--plan", "--learn"}, LessonPlan, true, false, {}},
      {{"--learn", "--reset"}, Train, true, true, {}},
      {{"--learn", "--help"}, Help, true, false, {}},
      {{"--plan"}, Usage, false, false, {}, "tapir: --plan goes with --learn"},
      {{"--reset", "eng"}, Usage, false, true, {}, "tapir: --reset goes with --learn"},
      {{"--learn", "--plan", "--reset"},
       Usage,
       true,
       true,
       {},
       "tapir: --plan and --reset do not go together"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine command = ParseCommandLine(c.arguments);
    EXPECT_EQ(command.Action, c.action);
    EXPECT_EQ(command.Learn, c.learn);
    EXPECT_EQ(command.Reset, c.reset);
    EXPECT_EQ(command.LanguageArguments, c.language);
    EXPECT_EQ(command.Error, c.error);
  }
}

TEST(CommandLineTest, UsageErrorGoesToErrWithAHintAndStatus2) {
  fakes::MemoryFileService files;
  std::ostringstream out, err;
  EXPECT_EQ(RunInfoAction(ParseCommandLine({"--frobnicate"}), {}, files, out, err), 2);
  // The complaint must not mix with regular output, which may be redirected.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "tapir: unknown option '--frobnicate'\nTry 'tapir --help' for more information.\n");
}

TEST(CommandLineTest, AFailedWriteIsReported) {
  fakes::MemoryFileService files;
  std::ostringstream out, err;
  // With badbit set beforehand every insertion fails, so the status can be 1 only if the stream's
  // state is looked at after writing.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(RunInfoAction(ParseCommandLine({"--version"}), {}, files, out, err), 1);
  EXPECT_EQ(err.str(), "tapir: write error\n");
}

// The result follows the order of the folders, not of the names: eng from the current folder comes
// before deu from /d/tapir, and eng is listed once though both folders have its table.
TEST(CommandLineTest, ListFindsEachLanguageByItsTableInTheFirstFolderThatHoldsIt) {
  fakes::MemoryFileService files;
  files.Write("eng.gl4", "");
  files.Write("eng.alp", "English\r\n");
  files.Write("/d/tapir/deu.gl4", "");
  files.Write("/d/tapir/deu.alp", "Deutsch\r\n");
  files.Write("/d/tapir/eng.gl4", "");      // hidden by the current folder's
  files.Write("/d/tapir/abc.alp", "");      // no table: no language
  files.Write("/d/tapir/.gl4", "");         // no name
  files.Write("/d/tapir/sub/fra.gl4", "");  // in a folder below
  // A folder whose name ends like a table's is no language either.
  files.MakeDirectory("/d/tapir/dir.gl4");
  const langdata::SearchEnvironment env{.XdgDataHome = "/d", .XdgDataDirs = "/none"};
  const std::vector<ListedLanguage> languages = ListLanguages(env, files);
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].Name, "eng");
  // The name is the text of the .alp file without its line end, "\r\n".
  EXPECT_EQ(languages[0].AlphabetName, "English");
  EXPECT_EQ(languages[0].Folder, ".");
  EXPECT_EQ(languages[1].Name, "deu");
  EXPECT_EQ(languages[1].AlphabetName, "Deutsch");
  EXPECT_EQ(languages[1].Folder, "/d/tapir");
}

}  // namespace
}  // namespace tapir::trainer
