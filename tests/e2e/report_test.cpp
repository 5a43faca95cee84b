// `tapir --report` on a practice history made from the fixture: what it prints with and without
// a terminal, how it narrows and exports, and what it says when there is no history to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "platform/sqlite/history_schema.hpp"
#include "support/history_database.hpp"

namespace tapir::e2e {
namespace {

// Every file under the folder, with its size.
std::vector<std::string> Tree(const std::filesystem::path& root) {
  // Compared before and after a run, this shows files and folders that were added, removed or
  // resized; a change that keeps the size goes unnoticed. Sorted, because the iterator gives no
  // fixed order.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    files.push_back(entry.path().string() +
                    (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : "/"));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Counts newlines, so a last line without one is not counted.
std::size_t CountLines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every line of a report at most 80 characters wide (UTF-8 counted by characters).
void ExpectFitsEightyColumns(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    std::size_t columns = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped: the arrow in "a → k" is
    // three bytes but adds one column.
    for (const char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
}

// A HOME whose data folder holds the fixture as the practice history.
class ReportEndToEnd : public ::testing::Test {
 protected:
  // The path has to fit the XDG_DATA_HOME that Env sets, as the program is told no other place for
  // its history.
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "data/tapir");
    support::MakeDatabase(Database(), support::HistoryFixtureSql());
  }
  std::string Database() const { return dir_ / "data/tapir/history.sqlite3"; }
  Environment Env(Environment extra = {}) const {
    // Put in front, so that a test's own entry of the same name comes later and replaces it in
    // BaseEnvironment. The case with XDG_DATA_HOME set to another folder needs this.
    extra.insert(extra.begin(), {"HOME=" + dir_.path().string(), "XDG_DATA_HOME=" + (dir_ / "data")});
    return extra;
  }
  PipedResult Run(std::vector<std::string> args, Environment extra = {}) const {
    return RunPiped(TrainerBinary(), args, dir_.path(), Env(std::move(extra)));
  }
  TempDir dir_;
};

TEST_F(ReportEndToEnd, WithoutATerminalPrintsPlainTextThatFitsAndWritesNothing) {
  // Taken after SetUp has made the database, so that any difference later comes from the run.
  const std::vector<std::string> before = Tree(dir_.path());
  const PipedResult r = Run({"--report"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // No escape byte at all: neither colours nor cursor movement may end up in a pipe.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  for (const char* expected :
       {"Tapir progress report, ", "eng, layout dvorak (English letters)",
        "eng, layout qwerty (English letters)",
        "  Lines       7 (and 1 left by Esc)", "  2026-12-17               3           220   228",
        "  Best line       253 characters a minute, 6 errors, 2026-12-18",
        "Commonest confusions (the letter awaited → the key hit)\n  a → k     5",
        "90 keys with the metronome on", "Rhythm per finger-to-finger transition",
        // The dvorak group's picture has that layout's home row, the qwerty one its own.
        "│ Caps │░a░│ o │ e │", "│ Caps │█a█│▓s▓│█d█│"}) {
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  }
  ExpectFitsEightyColumns(r.out);
  EXPECT_EQ(Tree(dir_.path()), before) << "the report wrote into the data folder";
}

TEST_F(ReportEndToEnd, AHistoryWithLessonsShowsThemAndStillFitsAndWritesNothing) {
  // Run on the ordinary fixture first, to show that the heading depends on the history and is not
  // always printed.
  EXPECT_EQ(Run({"--report"}).out.find("\nLessons\n"), std::string::npos) << "lessons in a history without";
  // The second fixture needs a file of its own, as the first history already stands at this path.
  std::filesystem::remove(Database());
  support::MakeDatabase(Database(), support::LessonsFixtureSql());
  const std::vector<std::string> before = Tree(dir_.path());
  const PipedResult r = Run({"--report"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* expected :
       {// The shipped language's plan names the letters.
        "\nLessons\n  Letters unlocked  8 of ", "\n  Started over      2026-12-17 09:43\n",
        "\n  2026-12-18 21:00       7  + ",
        "\n  2026-12-19       3                10 \u2192 8       2       1          54 ms\n",
        // The dvorak lessons never had the metronome on.
        "\n  Letters unlocked  6 of 26: ", "\n  Tempo now         not set yet"}) {
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  }
  ExpectFitsEightyColumns(r.out);
  EXPECT_EQ(Tree(dir_.path()), before) << "the report wrote into the data folder";
}

TEST_F(ReportEndToEnd, OnATerminalColoursUnlessNoColorAndPlotsInAsciiOnTheLinuxConsole) {
  struct Case {
    const char* name;
    Environment env;
    bool colour;
    bool blocks;
  };
  // NO_COLOR counts only when it has a value, so the empty one keeps the colours. On the Linux
  // console the colours stay and only the block characters go.
  const Case cases[] = {
      {"xterm", {}, true, true},
      {"NO_COLOR", {"NO_COLOR=1"}, false, true},
      {"empty NO_COLOR", {"NO_COLOR="}, true, true},
      {"Linux console", {"TERM=linux"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.args = {"--report", "--since", "2026-12-18"};
    options.dir = dir_.path();
    options.env = Env(c.env);
    PtySession s(TrainerBinary(), options);
    EXPECT_EQ(s.WaitExit(), 0);
    // The raw bytes are checked rather than the screen, which keeps 25 rows and shows no escape
    // sequences.
    const std::string& out = s.Transcript();
    EXPECT_NE(out.find("since 2026-12-18"), std::string::npos) << out;
    EXPECT_EQ(out.find("2026-12-17"), std::string::npos) << "a day before --since";
    // Compares two truth values, so the bold heading must be there with colour and must be missing
    // without it.
    EXPECT_EQ(out.find("\x1b[1mTotals\x1b[0m") != std::string::npos, c.colour) << out;
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "the screen was switched";
    EXPECT_EQ(out.find("█") != std::string::npos, c.blocks) << out;
    // The report is no full-screen program and has to leave the terminal's line mode and echo on.
    EXPECT_TRUE(s.TerminalCooked());
  }
}

TEST_F(ReportEndToEnd, NarrowsToALanguageAndExportsLinesAndKeysAsCsv) {
  const PipedResult other = Run({"--report", "deu"});
  // A language without practice is an answer and not an error, so the status is 0 and the heading
  // is still printed.
  EXPECT_EQ(other.status, 0);
  EXPECT_NE(other.out.find("Tapir progress report, "), std::string::npos);
  EXPECT_NE(other.out.find(": deu\n\nNo practice recorded there.\n"), std::string::npos) << other.out;

  const PipedResult lines = Run({"--report", "--export", "csv"});
  EXPECT_EQ(lines.status, 0) << lines.err;
  EXPECT_TRUE(lines.out.starts_with(
      "line,session,ended,utc_offset_minutes,language,layout,finished,characters,errors,speed,"
      "rhythm,seconds,ticks,metronome,tempo,text\n"
      "1,1,2026-12-17 10:00:12,60,eng,qwerty,1,"))
      << lines.out;
  // The header and nine lines, the ones left by Esc among them.
  EXPECT_EQ(CountLines(lines.out), 1u + 9u);
  EXPECT_NE(lines.out.find("\n6,2,2026-12-18 21:00:30,60,eng,qwerty,0,7,1,,,1.546,"), std::string::npos) << "the line left by Esc";

  // Uses the "=" form of the options and puts the language last, where the run before gave the
  // value as a separate argument.
  const PipedResult keys = Run({"--report", "--export=csv-keys", "--since=2026-12-20", "eng"});
  EXPECT_EQ(keys.status, 0) << keys.err;
  EXPECT_TRUE(keys.out.starts_with("line,key,expected,typed,timed,wait_ticks,wait_ms,beat_offset_ms\n"))
      << keys.out;
  EXPECT_EQ(keys.out.find("\n1,"), std::string::npos) << "a line before --since";
  EXPECT_NE(keys.out.find("\n7,1,d,,0,"), std::string::npos) << keys.out;
}

TEST_F(ReportEndToEnd, TellsWhyThereIsNoReportWithItsStatus) {
  std::filesystem::create_directories(dir_.path() / "newer");
  support::MakeDatabase(dir_ / "newer/h.sqlite3",
                        support::HistoryFixtureSql() + "PRAGMA user_version = 7;");
  const std::string missing = dir_ / "nowhere/history.sqlite3";
  struct Case {
    std::vector<std::string> args;
    Environment env;
    int status;
    std::string err;
  };
  // Status 1 means that the history is missing or cannot be used, 2 that the command line is
  // wrong. The first two cases differ in whether TAPIR_HISTORY is set, which decides between "off"
  // and "nothing recorded yet".
  const Case cases[] = {
      {{"--report"},
       {"XDG_DATA_HOME=" + (dir_ / "elsewhere")},
       1,
       "tapir: no practice history at " + (dir_ / "elsewhere/tapir/history.sqlite3") +
           "\nThe history is off: turn it on with the line \"history = on\" in "
           "~/.config/tapir/tapir.conf, or TAPIR_HISTORY=on for one run.\n"},
      {{"--report"},
       {"TAPIR_HISTORY=" + missing},
       1,
       "tapir: no practice history at " + missing + "\nNothing has been recorded there yet.\n"},
      {{"--report"},
       {"TAPIR_HISTORY=" + (dir_ / "newer/h.sqlite3")},
       1,
       "tapir: the practice history " + (dir_ / "newer/h.sqlite3") +
           ": made by a newer version of Tapir (schema 7; this one knows " +
           std::to_string(platform::kHistorySchemaVersion) + "), left untouched\n"},
      {{"--report", "--days", "0"}, {}, 2,
       "tapir: --days needs a whole number of days, 1 or more, not '0'\n"
       "Try 'tapir --help' for more information.\n"},
      {{"--report", "--since", "2026-02-30"}, {}, 2,
       "tapir: --since needs a date as YYYY-MM-DD, not '2026-02-30'\n"
       "Try 'tapir --help' for more information.\n"},
      {{"--report", "--plot", "sixel"}, {}, 2,
       "tapir: --plot takes blocks, braille or ascii, not 'sixel'\n"
       "Try 'tapir --help' for more information.\n"},
      {{"--days", "3", "eng"}, {}, 2,
       "tapir: option '--days' goes with --report\nTry 'tapir --help' for more information.\n"},
      {{"--report", "--days"}, {}, 2,
       "tapir: option '--days' needs a value\nTry 'tapir --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const PipedResult r = Run(c.args, c.env);
    EXPECT_EQ(r.status, c.status);
    // The reason goes to stderr alone, so a redirected report or export stays empty.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Looking for a history that is not there must not create its folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere")) << "the report made a folder";
}

// The number the panel shows on the row (speed 4, rhythm 5, errors 6), as the screen has it.
std::string PanelNumber(const PtySession& s, int row) {
  // Skips the first 29 bytes and takes the leading digits of the first word that starts with one:
  // "187/min" would give "187". A row without such a word gives "-". The row must have at least 29
  // bytes, since substr throws beyond the end.
  std::istringstream words(s.RowText(row).substr(29));
  for (std::string word; words >> word;) {
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
      return word.substr(0, word.find_first_not_of("0123456789"));
    }
  }
  return "-";
}

// The buffer holds 31 characters and the terminating zero; snprintf cuts off anything longer.
std::string Formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST(ReportOfTypedLines, ShowsThreeLinesJustTypedWithThePanelsFigures) {
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  // The trainer and the report get the same entries, so that the report reads the history the
  // trainer has just written.
  const Environment env = {"HOME=" + home.path().string(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                           "TAPIR_HISTORY=on"};
  auto s = StartTrainer(dir, {}, env);
  // A line typed right, one with two wrong keys while its fourth letter is awaited, and one left
  // by Esc after ten letters.
  std::vector<std::string> texts;
  std::vector<int> speeds;
  for (int line = 0; line < 3; ++line) {
    texts.push_back(WaitForLine(*s, "asd", line > 0 ? texts.back() : ""));
    ASSERT_FALSE(texts.back().empty());
    const std::string& text = texts.back();
    // Stops after the third letter, so that both wrong keys of the second line fall on the fourth.
    ASSERT_TRUE(TypeLine(*s, text, 1, 3));
    if (line == 1) {
      s->Send("x");
      // Each wrong key is seen on the panel before the next is sent, so that a failure shows which
      // one was not counted.
      ASSERT_TRUE(s->WaitFor("one error", [&] { return PanelNumber(*s, 6) == "1"; }));
      s->Send("q");
      ASSERT_TRUE(s->WaitFor("two errors", [&] { return PanelNumber(*s, 6) == "2"; }));
    }
    // Goes on at the fourth letter, which is still awaited after the wrong keys. The third line
    // stops at ten letters and is never finished.
    ASSERT_TRUE(TypeLine(*s, text, 4, line == 2 ? 10 : kLineLength));
    if (line < 2) {
      ASSERT_TRUE(s->WaitFor("the speed", [&] { return PanelNumber(*s, 4) != "-"; }));
      // Noted before the return key moves on to the next line, whose panel no longer has this
      // figure.
      speeds.push_back(std::stoi(PanelNumber(*s, 4)));
      s->Send("\r");
    }
  }
  s->Send("\x1b");
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send("x");
  // The report runs only after the trainer has ended, when its session is complete.
  ASSERT_EQ(s->WaitExit(), 0);

  const PipedResult r = RunPiped(TrainerBinary(), {"--report"}, dir.path(), env);
  ASSERT_EQ(r.status, 0) << r.err;
  // Index 3 is the fourth letter of the second line, the one awaited when x and q were hit.
  const char awaited = texts[1][3];
  // The median of two speeds is their mean. Formatting rounds an exact half to the even number:
  // 201 and 204 give 202.5 and print as "202".
  const std::string median = Formatted("%.0f", (speeds[0] + speeds[1]) / 2.0);
  const std::string best = std::to_string(std::max(speeds[0], speeds[1]));
  // The expected figures follow from the typing: two lines of 80 characters and ten letters make
  // 170, while the day's row counts only the finished lines. There 2 errors in 160 are 1.25
  // percent, printed as 1.2. The blanks right-align the numbers, so a median of three digits gets
  // 11 in front and a best speed of three digits gets 3.
  for (const std::string& expected : std::vector<std::string>{
           "eng, layout language (Test letters)",
           "  Time practised  ", "Lines       2 (and 1 left by Esc)",
           "  Sessions        1                     Characters  170",
           "  Days            1",
           // Today's row: two lines, their speeds, 2 errors in 160 characters.
           std::string(6, ' ') + "2" + std::string(14 - median.size(), ' ') + median +
               std::string(6 - best.size(), ' ') + best + "         1.2",
           "  Best line       " + best + " characters a minute",
           std::string(1, awaited) + " \u2192 q     1", std::string(1, awaited) + " \u2192 x     1",
           // The language's own keyboard picture, its letters marked.
           "\u2502 Caps \u2502"}) {
    EXPECT_NE(r.out.find(expected), std::string::npos) << "'" << expected << "'\n" << r.out;
  }
}

}  // namespace
}  // namespace tapir::e2e
