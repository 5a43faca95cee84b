/*
 * Runs SqliteHistoryReader on real files in temporary folders. Open yields a reader, or null with
 * an error text that stays empty when there is no file at all. Read then hands sessions, lessons
 * and lines to a Tally, which the tests compare with the fixture, and returns an empty text on
 * success. The tests also hold the reader to leaving the disk as it was: no side files, and
 * nothing created at a missing path.
 */
#include "platform/sqlite/history_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "platform/sqlite/history_schema.hpp"
#include "platform/sqlite/sqlite_lesson_history.hpp"
#include "support/history_database.hpp"
#include "support/memory_history.hpp"
#include "support/temp_dir.hpp"

namespace tapir::platform {
namespace {

// Counts what a reading hands over, and keeps the line texts and first keys.
class Tally final : public HistoryVisitor {
 public:
  std::vector<std::string> sessions;
  std::vector<std::string> texts;
  // Keyed by the line's Id and not by its place in the reading, so that a test can ask for one
  // particular stored line.
  std::map<std::int64_t, std::size_t> keys;
  std::vector<StoredLesson> lessons;
  void Session(const StoredSession& s) override { sessions.push_back(s.Language + "/" + s.Layout); }
  void Lesson(const StoredLesson& l) override {
    // The order shows only while the reading runs; the filled vectors no longer tell which came
    // first.
    EXPECT_TRUE(texts.empty()) << "a lesson after the lines";
    lessons.push_back(l);
  }
  void Line(const StoredLine& l, std::span<const HistoryKey> k) override {
    texts.emplace_back(l.Text);
    keys[l.Id] = k.size();
  }
};

// The day in a query is the first one wanted: from 20805 on there are 3 + 0 + 3 = 6 lines. It
// narrows the lines but not the sessions, so a day after the last line still gives four sessions.
// The language narrows both.
TEST(HistoryReader, ReadsTheFixtureNarrowedByLanguageAndDay) {
  support::TempDir dir;
  support::MakeDatabase(dir / "h.sqlite3", support::HistoryFixtureSql());
  std::string error;
  const auto reader = SqliteHistoryReader::Open(dir / "h.sqlite3", error);
  ASSERT_TRUE(reader) << error;
  struct Case {
    HistoryQuery query;
    std::size_t sessions;
    std::size_t lines;
  };
  // Days 20804 to 20807 hold 3, 3, 0 and 3 lines; the fixture's lines end at UTC+1.
  for (const Case& c : {Case{{}, 4, 9}, Case{{"eng", std::nullopt}, 4, 9},
                        Case{{"deu", std::nullopt}, 0, 0}, Case{{std::nullopt, 20805}, 4, 6},
                        Case{{std::nullopt, 20806}, 4, 3}, Case{{std::nullopt, 20808}, 4, 0}}) {
    // A tally's vectors only grow, so one kept across queries would add up their counts.
    Tally tally;
    EXPECT_EQ(reader->Read(c.query, tally), "");
    EXPECT_EQ(tally.sessions.size(), c.sessions);
    EXPECT_EQ(tally.texts.size(), c.lines);
  }
  Tally all;
  reader->Read({}, all);
  EXPECT_EQ(all.texts.front(), "a lass falls as sad jak asks dad");
  EXPECT_EQ(all.keys[6], 7u + 1u) << "the line left by Esc after 7 letters, with one wrong key";
  // Reading wrote nothing: no journal or WAL file beside the database.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(HistoryReader, ReadsTheLessonsAsTheTrainerKeepsThemAndNoneFromAnOlderHistory) {
  support::TempDir dir;
  const std::string path = dir / "h.sqlite3";
  support::MakeDatabase(path, support::HistoryFixtureSql());
  {
    // The block ends this reader before the store below opens the same file and changes it.
    std::string error;
    const auto reader = SqliteHistoryReader::Open(path, error);
    ASSERT_TRUE(reader) << error;
    Tally tally;
    EXPECT_EQ(reader->Read({}, tally), "");
    EXPECT_TRUE(tally.lessons.empty());
    EXPECT_EQ(tally.texts.size(), 9u);
  }
  // The trainer's own store brings the file to the lessons' version and keeps their progress.
  {
    fakes::ManualHistoryClock clock;
    SqliteHistoryStore store(path);
    // Checked ahead of the saves, so that a store that did not open is told as that and not as
    // missing lessons further down.
    ASSERT_EQ(store.Failure(), "");
    SqliteLessonHistory lessons(store, clock);
    const LessonKey english{"eng", "qwerty"};
    // The test sets the time by hand before the saves and the reset; these values must come back
    // as ReachedMs and StartedMs.
    clock.now.UnixMilliseconds = 1000;
    lessons.SaveProgress(english, {.unlocked = 6, .beat_period = 0, .good_lines = 0});
    clock.now.UnixMilliseconds = 2000;
    lessons.SaveProgress(english, {.unlocked = 7, .beat_period = 12, .good_lines = 0});
    clock.now.UnixMilliseconds = 3000;
    // Starting over moves StartedMs to 3000 but adds no unlock and deletes none. The save at 4000
    // then records 6 a second time, which gives the three unlocks expected below.
    lessons.ResetProgress(english);
    clock.now.UnixMilliseconds = 4000;
    lessons.SaveProgress(english, {.unlocked = 6, .beat_period = 11, .good_lines = 2});
    lessons.SaveProgress({"deu", "qwertz"}, {.unlocked = 9, .beat_period = 0, .good_lines = 0});
  }
  std::string error;
  const auto reader = SqliteHistoryReader::Open(path, error);
  ASSERT_TRUE(reader) << error;
  Tally all;
  EXPECT_EQ(reader->Read({}, all), "");
  ASSERT_EQ(all.lessons.size(), 2u);
  // Saved last, yet handed over first: the lessons do not come in the order of saving.
  EXPECT_EQ(all.lessons[0].Language + all.lessons[0].Layout, "deuqwertz");
  const StoredLesson& english = all.lessons[1];
  EXPECT_EQ(english.Unlocked, 6);
  EXPECT_EQ(english.BeatPeriod, 11);
  EXPECT_EQ(english.GoodLines, 2);
  EXPECT_EQ(english.StartedMs, 3000);
  std::vector<std::pair<std::int64_t, std::int64_t>> unlocks;
  for (const StoredLessonUnlock& u : english.Unlocks) unlocks.emplace_back(u.Unlocked, u.ReachedMs);
  EXPECT_EQ(unlocks, (std::vector<std::pair<std::int64_t, std::int64_t>>{{6, 1000}, {7, 2000}, {6, 4000}}));
  Tally german;
  // The language narrows the lessons too, so the English ones must be gone.
  EXPECT_EQ(reader->Read({"deu", std::nullopt}, german), "");
  ASSERT_EQ(german.lessons.size(), 1u);
  EXPECT_EQ(german.lessons[0].Unlocked, 9);
}

TEST(HistoryReader, RefusesWhatIsNoHistoryAndNamesTheFile) {
  // Taken from the constant, so that the case stays one version ahead when the schema grows.
  constexpr int kNewer = platform::kHistorySchemaVersion + 1;
  support::TempDir dir;
  const std::string schema = support::HistoryFixtureSql();
  struct Case {
    const char* name;
    // Puts at the given path what the case is about; one that does nothing leaves the path
    // missing.
    std::function<void(const std::string&)> make;
    std::string message;  // empty: nothing there
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, ""},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file"},
      {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
      {"garbage", [&](const std::string& p) { dir.Write(std::filesystem::path(p).filename().string(), std::string(4096, 'x')); },
       "file is not a database"},
      {"other", [&](const std::string& p) { support::MakeDatabase(p, "CREATE TABLE t(x);"); },
       "not a practice history (it holds other tables), left untouched"},
      {"empty", [&](const std::string& p) { dir.Write(std::filesystem::path(p).filename().string(), ""); },
       "holds no practice history yet"},
      {"newer",
       [&](const std::string& p) {
         // The fixture's own tables come first, so that the version number alone makes the reader
         // refuse the file.
         support::MakeDatabase(p, schema + "PRAGMA user_version = " + std::to_string(kNewer) + ";");
       },
       "made by a newer version of Tapir (schema " + std::to_string(kNewer) + "; this one knows " +
           std::to_string(platform::kHistorySchemaVersion) + "), left untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    c.make(path);
    // Starts out filled, so that the check for an empty text proves that Open cleared it.
    std::string error = "unchanged";
    EXPECT_EQ(SqliteHistoryReader::Open(path, error), nullptr);
    if (c.message.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, "the practice history " + path + ": " + c.message);
    }
  }
  // Nothing was created where nothing was.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(HistoryReader, ADamagedKeysBlobStopsTheReadingWithItsLine) {
  support::TempDir dir;
  support::MakeDatabase(dir / "h.sqlite3", support::HistoryFixtureSql() +
                                               "UPDATE line SET keys = X'0201' WHERE id = 4;");
  std::string error;
  const auto reader = SqliteHistoryReader::Open(dir / "h.sqlite3", error);
  ASSERT_TRUE(reader);
  Tally tally;
  EXPECT_EQ(reader->Read({}, tally),
            "the practice history " + (dir / "h.sqlite3") + " holds a damaged line (4)");
}

}  // namespace
}  // namespace tapir::platform
