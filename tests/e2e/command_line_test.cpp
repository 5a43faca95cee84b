// The options of the real binary: what each prints, where, with which status, and that none of
// them touches the terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// Compared with the whole of stderr, so any extra output there fails the test too.
const char kUnknownOption[] =
    "tapir: unknown option '--bogus'\nTry 'tapir --help' for more information.\n";

// Runs each option with its output streams captured separately, so that text on the wrong one is
// noticed. Help and version leave stderr empty; an unknown option leaves stdout empty.
TEST(CommandLineEndToEnd, EachOptionPrintsOnItsStreamWithItsStatus) {
  TempDir dir;
  const PipedResult help = RunPiped(TrainerBinary(), {"--help"}, dir.path(), {});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: tapir [OPTION] [LANGUAGE]\n")) << help.out;
  for (const char* text : {"--help",
                           "--version",
                           "--list",
                           "F1",
                           "F2",
                           "F3",
                           "PgUp",
                           "PgDn",
                           "Esc",
                           "Ctrl-C",
                           "Enter",
                           "TAPIR_NO_SOUND",
                           "no sound device; clicks, beeps and the metronome were",
                           "TAPIR_SOUND_DEVICE",
                           "XDG_DATA_HOME",
                           "XDG_DATA_DIRS",
                           "XDG_CONFIG_HOME",
                           "color.ini",
                           "LANGUAGE.alp",
                           "LANGUAGE.trn",
                           "LANGUAGE.lng",
                           "TAPIR_HISTORY",
                           "~/.config/tapir/tapir.conf",
                           "\"history = on\"",
                           "\"drill-weakest = on\"",
                           "~/.local/share/tapir"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  // The line break and two spaces before each number, and the space after it, tie the match to an
  // entry of the status list. Without them "1" would also be found inside "106" or "215".
  for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  106 ", "\n  203 ", "\n  215 ",
                             "\n  255 ", "\n  128 + N "}) {
    EXPECT_NE(help.out.find(status), std::string::npos) << "exit status" << status;
  }
  // Every line fits a terminal of 80 columns.
  std::istringstream lines(help.out);
  // The size counts bytes without the line break, so the limit of 79 leaves the last column free.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  // The search order, in order.
  std::size_t at = 0;
  // Each search begins where the previous name was found, so a name that appears only earlier in
  // the text counts as missing. After a miss the position stays put, and the remaining names are
  // still checked.
  for (const char* rung : {"the current folder", "$XDG_DATA_HOME/tapir", "$XDG_DATA_DIRS",
                           "../share/tapir", "../data"}) {
    const std::size_t found = help.out.find(rung, at);
    EXPECT_NE(found, std::string::npos) << rung << " missing or out of order";
    if (found != std::string::npos) at = found;
  }

  // -h is --help, not a language named "-h".
  const PipedResult short_help = RunPiped(TrainerBinary(), {"-h"}, dir.path(), {});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.err, "");
  EXPECT_EQ(short_help.out, help.out);
  EXPECT_NE(help.out.find("\n  -h, --help   "), std::string::npos) << help.out;

  const PipedResult version = RunPiped(TrainerBinary(), {"--version"}, dir.path(), {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(version.out.starts_with("tapir 2.91\nLicense GPLv3+")) << version.out;

  // The option is refused although a language name follows it.
  const PipedResult unknown = RunPiped(TrainerBinary(), {"--bogus", "eng"}, dir.path(), {});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, kUnknownOption);
}

// Runs the options in a pseudo-terminal instead of through pipes, as a program may act differently
// when it finds a terminal on its output.
TEST(CommandLineEndToEnd, NoOptionTouchesTheTerminal) {
  struct Case {
    const char* option;
    int status;
    const char* text;
  };
  const Case kCases[] = {
      {"--help", 0, "Usage: tapir [OPTION] [LANGUAGE]"},
      {"-h", 0, "Usage: tapir [OPTION] [LANGUAGE]"},
      {"--version", 0, "tapir 2.91"},
      {"--list", 0, ""},
      {"--bogus", 2, "tapir: unknown option '--bogus'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    TempDir dir;
    SessionOptions options;
    options.args = {c.option};
    options.dir = dir.path();
    PtySession s(TrainerBinary(), options);
    // Waiting for the end comes first, so that the checks below see the finished session and not a
    // part of its output.
    EXPECT_EQ(s.WaitExit(), c.status);
    // Plain text only: no mode set, no screen switched, no cursor hidden.
    EXPECT_EQ(s.Transcript().find('\x1b'), std::string::npos) << s.Transcript();
    EXPECT_NE(s.Transcript().find(c.text), std::string::npos) << s.Transcript();
    EXPECT_TRUE(s.TerminalCooked());
    EXPECT_FALSE(s.AltScreen());
  }
}

// Binary mode stores bytes of any code page unchanged. The temporary stream closes at the end of
// the statement, so the file is complete before a program reads it.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Writes a language's alphabet (its name on line 1, one letter, optionally a code page line) and
// a table that is never read.
void WriteListed(const std::filesystem::path& folder, const std::string& name,
                 const std::string& alphabet_name, const std::string& code_page = "") {
  // Creates missing parents too and accepts a folder that already exists, which lets a test add
  // several languages to one folder.
  std::filesystem::create_directories(folder);
  WriteBytes(folder / (name + ".alp"),
             CrLf({alphabet_name, "1", "Aa"}) + (code_page.empty() ? "" : CrLf({code_page})));
  WriteBytes(folder / (name + ".gl4"), "table");
}

// Puts "eng" in three folders of the search path and expects it once, under the name its first
// folder gives. The other languages show that later folders are still listed.
TEST(CommandLineEndToEnd, ListShowsEachLanguageOnceFromTheFolderThatWins) {
  TempDir dir;
  // The program looks for data relative to its own location, so a copy inside the test folder
  // keeps the real installation out of the list.
  const std::string binary = CopyTrainerInto(dir);  // its installation: dir/share/tapir
  const std::filesystem::path work = dir.path() / "work";
  const std::filesystem::path data_home = dir.path() / "data-home";
  const std::filesystem::path installed = dir.path() / "share" / "tapir";
  WriteListed(work, "eng", "Mine");
  WriteListed(data_home / "tapir", "eng", "Other");  // hidden by the current folder's
  WriteListed(data_home / "tapir", "deu", "Deutsch");
  // The byte 0x87 is ç in page 850, and the list must show it as UTF-8. The literal is split
  // because the "a" after it is a hex digit and would join the escape.
  WriteListed(installed, "fra",
              "Fran\x87"
              "ais",
              "code page 850");
  // A second hidden "eng", this time in the last folder searched.
  WriteListed(installed, "eng", "English");
  std::filesystem::create_directories(installed / "dir.gl4");  // a folder is no table

  // Starting in work makes it the current folder, which the list shows as "." instead of its path.
  const PipedResult r = RunPiped(binary, {"--list"}, work, {"XDG_DATA_HOME=" + data_home.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Rows follow the order of the folders, not the alphabet: eng, deu, fra. The name column is as
  // wide as its longest name plus two spaces, counted in characters and not bytes: Français takes
  // 8 characters but 9 bytes in UTF-8, so Mine is followed by 6 spaces and Deutsch by 3.
  EXPECT_EQ(r.out,
            "eng  Mine      .\n"
            "deu  Deutsch   " +
                (data_home / "tapir").string() + "\n" + "fra  Français  " + installed.string() +
                "\n");
}

}  // namespace
}  // namespace tapir::e2e
