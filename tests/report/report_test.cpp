/*
 * Checks the practice report as the text that WriteReport puts out. FixtureReport builds a new
 * SQLite file for each test, and its Report method opens that file, writes the report and returns
 * it for comparison with golden pictures or for a search. Tests that check sums fill a
 * MemoryHistory with lines from DayLine instead, where each expected number can be traced to an
 * entry. The present time is passed in as kNow, so the output does not depend on the day of the
 * run. The last tests take the calendar and the bar charts alone.
 */
#include "report/report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/code_page.hpp"
#include "platform/sqlite/history_reader.hpp"
#include "report/calendar.hpp"
#include "report/plot.hpp"
#include "support/history_database.hpp"
#include "support/memory_history_source.hpp"
#include "support/screen_picture.hpp"
#include "support/temp_dir.hpp"

namespace tapir::report {
namespace {

// 2026-12-20 17:00 at UTC+1, the fixture's last day.
constexpr platform::HistoryTime kNow{1797782400000, 60};
// Whole days since 1970-01-01. 20807 * 86400000 ms lies 16 hours before kNow, so the date is the
// same in UTC and at UTC+1.
constexpr std::int64_t kToday = 20807;

// The picture for the qwerty layout only.
KeyboardFor QwertyOnly() {
  // nullopt stands for a layout whose keyboard cannot be drawn.
  return [](const std::string&, const std::string& layout) -> std::optional<KeyboardLook> {
    if (layout != "qwerty") return std::nullopt;
    return KeyboardLook{langdata::LanguageTexts{}, &platform::kCodePage437};
  };
}

// An order of lessons for the qwerty layout only.
LessonOrderFor QwertyLessons() {
  // Eleven letters in the order they are unlocked, so 8 unlocked letters are "asdfjkle". An empty
  // string means that no order is known for the layout.
  return [](const std::string&, const std::string& layout) {
    return layout == "qwerty" ? std::u32string(U"asdfjklerio") : std::u32string();
  };
}

// Drops everything from an ESC through the next m: "\x1b[1mTotals\x1b[0m" becomes "Totals".
std::string StripColour(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      i = text.find('m', i);
      continue;
    }
    plain += text[i];
  }
  return plain;
}

// Colour sequences take no room on the screen, so they are cut out before measuring. The limit is
// in columns and not in bytes, as a character such as ─ takes three bytes. A line that is too long
// does not end the check, so one run names them all.
void ExpectFits80(const std::string& text) {
  std::istringstream lines(StripColour(text));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    EXPECT_LE(Columns(line), 80u) << "line " << number << ": " << line;
  }
}

class FixtureReport : public ::testing::Test {
 protected:
  void SetUp() override { support::MakeDatabase(dir_ / "history.sqlite3", support::HistoryFixtureSql()); }
  // Call it before the first Report of a test. The file from SetUp is removed first, so that the
  // other fixture starts a new database and is not added to the old one.
  void WithLessons() {
    std::filesystem::remove(dir_ / "history.sqlite3");
    support::MakeDatabase(dir_ / "history.sqlite3", support::LessonsFixtureSql());
  }

  // Opens the file anew on each call, so a test may ask for several reports with different
  // queries. A failed opening or writing is recorded here, at its source.
  std::string Report(const platform::HistoryQuery& query, ReportOptions options) {
    std::string error;
    const auto reader = platform::SqliteHistoryReader::Open(dir_ / "history.sqlite3", error);
    EXPECT_TRUE(reader) << error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so the missing reader is
    // caught by hand before it is dereferenced.
    if (!reader) return {};
    std::ostringstream out;
    EXPECT_EQ(WriteReport(*reader, query, options, out), "");
    return out.str();
  }

  // GoogleTest makes a new fixture object for each test, so none sees another's database.
  support::TempDir dir_;
};

TEST_F(FixtureReport, MatchesItsGoldenPictureInEveryPlotStyle) {
  struct Case {
    const char* golden;
    PlotStyle plot;
    platform::HistoryQuery query;
    // Only the words that the report shows for the narrowing; the query does the work, and the two
    // are passed separately.
    const char* narrowed;
  };
  // A query's day is the first one wanted: kToday - 2 takes in 20805, 20806 and 20807, the three
  // days that the text speaks of.
  const Case cases[] = {
      {"report_blocks", PlotStyle::kBlocks, {}, ""},
      {"report_braille_last_days", PlotStyle::kBraille, {std::nullopt, kToday - 2}, "the last 3 days"},
      {"report_ascii_language", PlotStyle::kAscii, {"eng", std::nullopt}, "eng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string text = Report(
        c.query, {.Plot = c.plot, .Colour = false, .Now = kNow, .Keyboard = QwertyOnly(), .LessonOrder = QwertyLessons(), .Narrowed = c.narrowed});
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    ExpectFits80(text);
    support::ExpectGoldenPicture("screen:\n" + text, c.golden);
  }
}

TEST_F(FixtureReport, ShowsTheLessonsOfAHistoryThatKeepsThem) {
  WithLessons();
  struct Case {
    const char* golden;
    PlotStyle plot;
  };
  for (const Case& c : {Case{"report_lessons_blocks", PlotStyle::kBlocks},
                        Case{"report_lessons_ascii", PlotStyle::kAscii}}) {
    SCOPED_TRACE(c.golden);
    const std::string text =
        Report({}, {.Plot = c.plot, .Colour = false, .Now = kNow, .Keyboard = QwertyOnly(), .LessonOrder = QwertyLessons()});
    ExpectFits80(text);
    support::ExpectGoldenPicture("screen:\n" + text, c.golden);
  }
  // Narrowed to the last day: the lessons as they are now, the ladder's days of that day only.
  const std::string ladder_day = "  2026-12-19       3                10 → 8       2       1";
  const std::string all = Report({}, {.Now = kNow, .Keyboard = QwertyOnly(), .LessonOrder = QwertyLessons()});
  // From kToday on only 2026-12-20 is left, so the ladder's row for the day before must go.
  const std::string last =
      Report({std::nullopt, kToday}, {.Now = kNow, .Keyboard = QwertyOnly(), .LessonOrder = QwertyLessons(), .Narrowed = "today"});
  // Found in the full report first; otherwise a misspelt row would pass the check for its absence
  // below.
  EXPECT_NE(all.find(ladder_day), std::string::npos) << all;
  EXPECT_EQ(last.find(ladder_day), std::string::npos) << last;
  // The state of the lessons is the present one whatever the query's day: the first eight letters
  // of QwertyLessons, out of its eleven.
  EXPECT_NE(last.find("Letters unlocked  8 of 11: a s d f j k l e"), std::string::npos) << last;
  EXPECT_NE(last.find("  no such line yet"), std::string::npos) << last;
}

TEST_F(FixtureReport, ColoursOnlyWhenAskedAndStillFits) {
  const std::string coloured =
      Report({}, {.Plot = PlotStyle::kBlocks, .Colour = true, .Now = kNow, .Keyboard = QwertyOnly(), .LessonOrder = QwertyLessons()});
  // Headings bold, heat-map keys on their level's background.
  EXPECT_NE(coloured.find("\x1b[1mTotals\x1b[0m"), std::string::npos);
  // 30 is black text and a code from 40 up the background. The search stops before the
  // background's last digit, so that a key of any level matches.
  EXPECT_NE(coloured.find("\x1b[30;4"), std::string::npos);
  ExpectFits80(coloured);
}

// Two ways to nothing: a language without sessions, and a first day after the last line, where the
// sessions remain but hold no lines. Both must give the one sentence and no empty tables.
TEST_F(FixtureReport, NarrowedToNothingSaysSo) {
  for (const platform::HistoryQuery& query :
       {platform::HistoryQuery{"deu", std::nullopt}, platform::HistoryQuery{std::nullopt, kToday + 1}}) {
    const std::string text = Report(query, {.Now = kNow, .Narrowed = "x"});
    EXPECT_NE(text.find("No practice recorded there."), std::string::npos) << text;
    EXPECT_EQ(text.find("Totals"), std::string::npos);
  }
}

// A line of `speed` characters a minute typed on the day, its keys all right and evenly timed.
support::MemoryLine DayLine(std::int64_t id, std::int64_t day, std::int32_t speed) {
  support::MemoryLine l;
  // The line ends at noon UTC (43200000 ms is 12 hours), well away from midnight, so small shifts
  // keep it on its day. It belongs to session 1, which the history must hold.
  l.line = {.Id = id, .SessionId = 1, .End = {day * 86400000 + 43200000, 0}, .Finished = true,
            .Characters = 10, .Errors = 0, .Speed = speed, .Rhythm = 10, .Seconds = 6};
  l.text = "asdfasdfas";
  for (const char c : l.text) {
    platform::HistoryKey key;
    key.Expected = static_cast<char32_t>(c);
    key.Timed = true;
    // 200 ms for each key, so no letter stands out as slow.
    key.WaitMicroseconds = 200000;
    l.keys.push_back(key);
  }
  return l;
}

// The latest thirty days run from 2026-11-21 to 2026-12-20. Of the forty days in a row, the ten
// before them go into weeks, but the run must still count all forty.
TEST(Report, DaysBeyondTheLatestThirtyGoIntoWeeksAndRunsCountAcrossThem) {
  support::MemoryHistory history;
  history.sessions.push_back({.Id = 1, .Language = "eng", .Layout = "qwerty"});
  // 40 days in a row ending today, then one more day after a gap of a week before them.
  std::int64_t id = 0;
  // 2026-11-02, a Monday: outside the run, but a day of practice, which makes 40 + 1 = 41 days.
  history.lines.push_back(DayLine(++id, kToday - 48, 100));
  for (std::int64_t d = kToday - 39; d <= kToday; ++d) {
    history.lines.push_back(DayLine(++id, d, 200));
    // Today's mean is (200 + 300) / 2 = 250 and that of each earlier day in the run (200 + 250) /
    // 2 = 225. The single 300 is also the best line.
    history.lines.push_back(DayLine(++id, d, d == kToday ? 300 : 250));
  }
  std::ostringstream out;
  ASSERT_EQ(WriteReport(history, {}, {.Now = kNow}, out), "");
  const std::string text = out.str();
  // The ten days before the last thirty fall into weeks: Monday 2026-11-02's holds one line.
  for (const char* expected : {"week of 2026-11-02       1", "week of 2026-11-09", "2026-11-21",
                               "Longest run     40 days in a row, 2026-11-11 to 2026-12-20",
                               "Best line       300 characters a minute",
                               "Today           250 characters a minute; the seven days before: 225",
                               "Days            41"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // The blank after the date makes this look for a table row.
  EXPECT_EQ(text.find("2026-11-20 "), std::string::npos) << "a day of the weeks shown alone";
}

TEST(Report, TheLaddersDaysTakeOnlyFinishedMetronomeLinesSinceTheLessonsBegan) {
  support::MemoryHistory history;
  history.sessions.push_back({.Id = 1, .Start = {kToday * 86400000 - 86400000, 0}, .Language = "eng", .Layout = "qwerty"});
  // One second before yesterday's noon: the line with shift 0 counts as after the start over, the
  // one at -60000 ms as before it.
  const std::int64_t started = (kToday - 1) * 86400000 + 43200000 - 1000;
  // Yesterday, the lessons started over just before the line at noon; jumps of two and three
  // letters today.
  history.lessons.push_back({.Language = "eng", .Layout = "qwerty", .Unlocked = 11, .BeatPeriod = 1,
                             .GoodLines = 0, .StartedMs = started,
                             .Unlocks = {{.Unlocked = 9, .ReachedMs = started - 5000},
                                         {.Unlocked = 6, .ReachedMs = started + 2000},
                                         {.Unlocked = 8, .ReachedMs = kToday * 86400000 + 1000},
                                         {.Unlocked = 11, .ReachedMs = kToday * 86400000 + 2000}}});
  struct Case {
    std::int64_t day;
    std::int64_t shift_ms;  // from noon
    bool metronome;
    bool finished;
    std::int32_t tempo;
    std::int32_t beat_ms;  // every key's distance from the beat
  };
  // Three rows must leave no trace. Those with 999 ms would push up the day's distance from the
  // beat, and the one without the metronome would pull yesterday's 40 ms down to (40 + 0) / 2 =
  // 20.
  const Case lines[] = {
      {kToday - 1, -60000, true, true, 5, 999},   // before the start over
      {kToday - 1, 0, true, true, 12, 40},
      {kToday - 1, 1000, true, false, 3, 999},    // left by Esc
      {kToday - 1, 2000, false, true, 12, 0},     // the metronome off
      {kToday, 0, true, true, 11, -20},
      {kToday, 1000, true, true, 13, 30},
  };
  std::int64_t id = 0;
  for (const Case& c : lines) {
    support::MemoryLine l = DayLine(++id, c.day, 200);
    l.line.End.UnixMilliseconds += c.shift_ms;
    l.line.MetronomeOn = c.metronome;
    l.line.Finished = c.finished;
    l.line.MetronomeTempo = c.tempo;
    for (platform::HistoryKey& key : l.keys) key.BeatOffsetMicroseconds = c.beat_ms * 1000;
    history.lines.push_back(l);
  }
  std::ostringstream out;
  // Keeps kNow's instant but sets the offset to 0. The unlocks carry no offset of their own, and
  // the times expected below are in UTC.
  ASSERT_EQ(WriteReport(history, {}, {.Now = {kNow.UnixMilliseconds, 0}, .Keyboard = QwertyOnly(), .LessonOrder = QwertyLessons()}, out), "");
  const std::string text = out.str();
  // Each unlock lists only the letters it added: from 6 to 8 these are l and e. The distance from
  // the beat is averaged without its sign, so -20 and 30 give 25 ms and not 5.
  for (const char* expected :
       {"Letters unlocked  11 of 11: a s d f j k l e r i o\n  Newest letter     o\n",
        "Tempo now         1 tick a beat (1092 beats a minute), 0 good lines in a row\n",
        "\n  2026-12-19 12:00       6  a s d f j k\n  2026-12-20 00:00       8  + l e\n"
        "  2026-12-20 00:00      11  + r i o\n\n",
        "\n  2026-12-19       1                    12       0       0          40 ms\n"
        "  2026-12-20       2               11 \u2192 13       1       1          25 ms\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(text.find("       9  "), std::string::npos) << "an unlock before the start over";

  // A plan that holds fewer letters than were unlocked (the language's files changed) names none.
  history.lessons[0].Unlocked = 12;
  // A twelfth letter is more than the order of eleven holds. The count then stands without "of
  // 11", and the rows for 8 and 11 lose their letters too, although the order would reach that
  // far.
  history.lessons[0].Unlocks.push_back({.Unlocked = 12, .ReachedMs = kToday * 86400000 + 3000});
  std::ostringstream changed;
  ASSERT_EQ(WriteReport(history, {}, {.Now = {kNow.UnixMilliseconds, 0}, .Keyboard = QwertyOnly(), .LessonOrder = QwertyLessons()}, changed), "");
  EXPECT_NE(changed.str().find("Letters unlocked  12\n  Started over"), std::string::npos) << changed.str();
  EXPECT_NE(changed.str().find("\n  2026-12-20 00:00       8\n  2026-12-20 00:00      11\n"),
            std::string::npos) << changed.str();
}

TEST(Report, AReadingThatFailsIsTold) {
  support::MemoryHistory history;
  history.failure = "the practice history x cannot be read: disk I/O error";
  std::ostringstream out;
  // The reading's own text must come back unaltered, as the caller has nothing else to show.
  EXPECT_EQ(WriteReport(history, {}, {.Now = kNow}, out), history.failure);
}

// Days before 1970 are negative. ParseDate wants the exact form, so "2026-1-01" and "20261220"
// fail as surely as a day that does not exist, such as 2023-02-29.
TEST(Calendar, DatesRoundTripAndImpossibleOnesAreRefused) {
  EXPECT_EQ(DateText(0), "1970-01-01");
  EXPECT_EQ(DateText(kToday), "2026-12-20");
  EXPECT_EQ(DateText(-1), "1969-12-31");
  EXPECT_EQ(ParseDate("2024-02-29"), DayOfDate(2024, 2, 29));
  // Weeks begin on Monday, so a Sunday goes back six days, and a Monday is its own start.
  EXPECT_EQ(WeekStart(kToday), kToday - 6);  // a Sunday
  EXPECT_EQ(WeekStart(kToday - 6), kToday - 6);
  for (const char* bad : {"2023-02-29", "2026-13-01", "2026-1-01", "2026-12-32", "20261220", "x"}) {
    EXPECT_EQ(ParseDate(bad), std::nullopt) << bad;
  }
}

TEST(Plot, BarsScaleToANiceTopInEachStyle) {
  const std::vector<std::optional<double>> values = {0, 20, 90, std::nullopt};
  const std::vector<std::string> labels = {"a", "b", "c", "d"};
  // The top is rounded up from 90 to 100. Two rows of eighths make 16 steps: 20 gives 3 (▃) and 90
  // gives 14, a full block with ▆ above it. Zero and a missing value both draw nothing but keep
  // their column.
  EXPECT_EQ(BarChart(values, labels, 2, 80, PlotStyle::kBlocks),
            (std::vector<std::string>{"   100 ┤  ▆", "       │ ▃█", "     0 └────", "        a  d"}));
  EXPECT_EQ(BarChart(values, labels, 2, 80, PlotStyle::kAscii),
            (std::vector<std::string>{"   100 +  #", "       | .#", "     0 +----", "        a  d"}));
  // Two values a character in braille, four dots a row.
  EXPECT_EQ(BarChart(values, labels, 2, 80, PlotStyle::kBraille),
            (std::vector<std::string>{"   100 ┤⠀⡆", "       │⢠⡇", "     0 └──", "        a"}));
  // Only the latest values that the width holds.
  std::vector<std::optional<double>> many;
  std::vector<std::string> days;
  for (int i = 0; i < 100; ++i) {
    many.push_back(i);
    days.push_back("d" + std::to_string(i));
  }
  // The scale takes 8 of the 40 columns, so 32 values remain, 68 to 99. The result holds three
  // rows of bars, then the axis and the labels, hence the indexes 3 and 4.
  const auto lines = BarChart(many, days, 3, 40, PlotStyle::kBlocks);
  for (const std::string& line : lines) EXPECT_LE(Columns(line), 40u) << line;
  std::string axis = "     0 └";
  for (int i = 0; i < 32; ++i) axis += "─";
  EXPECT_EQ(lines[3], axis);
  EXPECT_EQ(lines[4], "        d68" + std::string(32 - 6, ' ') + "d99");
}

}  // namespace
}  // namespace tapir::report
