// The lessons' tables: a history of version 1 brought up to version 2 with its lines kept, the
// letters' occurrences read back from the keys, the progress kept, and a start over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sqlite/history_schema.hpp"
#include "platform/sqlite/sqlite_lesson_history.hpp"
#include "support/memory_history.hpp"
#include "support/temp_dir.hpp"

namespace tapir::platform {
namespace {

// Needs TAPIR_SOURCE_DIR to point at the source tree. When it is unset the test has already
// failed, and the fallback to "." only keeps a null pointer out of std::string; a file that can't
// be opened gives an empty string.
std::string Fixture(const std::string& name) {
  const char* source = std::getenv("TAPIR_SOURCE_DIR");
  EXPECT_NE(source, nullptr);
  std::ifstream in(std::string(source == nullptr ? "." : source) +
                   "/tests/platform/sqlite/fixtures/" + name);
  EXPECT_TRUE(in.is_open()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty Typed marks a right key. Without a wait the key is untimed and its wait is stored as 0,
// so Timed alone tells a missing wait from a wait of 0.
HistoryKey Right(char32_t letter, std::optional<std::uint32_t> wait_us) {
  return {.Expected = letter,
          .Typed = std::nullopt,
          .Timed = wait_us.has_value(),
          .WaitTicks = 0,
          .WaitMicroseconds = wait_us.value_or(0),
          .BeatOffsetMicroseconds = std::nullopt};
}
HistoryKey Wrong(char32_t letter, char32_t typed) {
  return {.Expected = letter,
          .Typed = typed,
          .Timed = true,
          .WaitTicks = 0,
          .WaitMicroseconds = 1,
          .BeatOffsetMicroseconds = std::nullopt};
}

// Writes the row with plain SQL, so it can go into a version 1 database before a store has opened
// and migrated it. The errors column stays 0 even for a line with a wrong key, so a miss that is
// read back can't have come from there, only from the keys.
void AddLine(SqliteDatabase& db, int session, std::int64_t ended_ms,
             const std::vector<HistoryKey>& keys) {
  const std::vector<std::uint8_t> blob = EncodeHistoryKeys(keys);
  db.Prepare(
        "INSERT INTO line (session_id, ended_ms, ended_offset, text, finished, characters,"
        " errors, speed, rhythm, seconds, ticks, metronome, tempo, keys)"
        " VALUES (?, ?, 60, 'x', 1, 1, 0, NULL, NULL, 1.0, 18, 0, 18, ?)")
      .Bind(1, std::int64_t{session})
      .Bind(2, ended_ms)
      .Bind(3, std::span<const std::uint8_t>(blob))
      .Run();
}

TEST(LessonHistoryTest, AVersionOneHistoryIsMigratedAndItsKeysCount) {
  support::TempDir dir;
  const std::string path = dir / "history.sqlite3";
  {
    // Made with bare SQLite calls, so nothing is migrated yet; the block closes this connection
    // before the store opens the file.
    SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Execute((Fixture("history_v1_schema.sql") + Fixture("history_v1.sql")).c_str());
    // English: a line with a (missed, then right after 300 ms), b untimed, a after 200 ms; a
    // newer one with a after 100 ms. German: a after 900 ms.
    AddLine(
        db, 1, 2000,
        {Right(U'b', std::nullopt), Wrong(U'a', U's'), Right(U'a', 300000), Right(U'a', 200000)});
    AddLine(db, 1, 3000, {Right(U'a', 100000)});
    AddLine(db, 2, 3000, {Right(U'a', 900000)});
  }
  fakes::ManualHistoryClock clock;
  clock.now.UnixMilliseconds = 5000;
  SqliteHistoryStore store(path);
  ASSERT_EQ(store.Failure(), "");
  {
    OpenedHistory opened = OpenHistoryForReading(path);
    ASSERT_EQ(opened.Error, "");
    EXPECT_EQ(HistorySchemaVersion(*opened.Database), 2);
    EXPECT_EQ(opened.Database->QueryInteger("SELECT count(*) FROM line"), 3);
    EXPECT_EQ(opened.Database->QueryInteger("SELECT count(*) FROM lesson"), 0);
  }
  SqliteLessonHistory lessons(store, clock);
  const LessonKey english{"eng", "language"};
  const std::vector<char32_t> letters = {U'a', U'b', U'c'};
  // The answer has one list per letter asked for, in the order asked. For a, the wrong s and the
  // right key after it make one occurrence, {300000, true}; then come 200000 from the same line
  // and 100000 from the newer one. b has an occurrence with no time, and c, which no line awaited,
  // has an empty list.
  const std::vector<std::vector<LetterOccurrence>> all =
      lessons.LastOccurrences(english, letters, 20);
  ASSERT_EQ(all.size(), 3u);
  const std::vector<LetterOccurrence> a = {{300000, true}, {200000, false}, {100000, false}};
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], (std::vector<LetterOccurrence>{{std::nullopt, false}}));
  EXPECT_TRUE(all[2].empty());
  // Only the newest of them, oldest first.
  EXPECT_EQ(lessons.LastOccurrences(english, letters, 2)[0],
            (std::vector<LetterOccurrence>{{200000, false}, {100000, false}}));
  EXPECT_EQ(lessons.LastOccurrences({"deu", "de"}, letters, 20)[0],
            (std::vector<LetterOccurrence>{{900000, false}}));
  // The language alone is not enough: the German line belongs to layout de, so asking for another
  // layout finds nothing.
  EXPECT_TRUE(lessons.LastOccurrences({"deu", "language"}, letters, 20)[0].empty());

  // Progress, kept per language and layout; each new count of letters noted with its time.
  EXPECT_EQ(lessons.LoadProgress(english), std::nullopt);
  lessons.SaveProgress(english, {.unlocked = 7, .beat_period = 0, .good_lines = 0});
  clock.now.UnixMilliseconds = 6000;
  lessons.SaveProgress(english, {.unlocked = 7, .beat_period = 15, .good_lines = 2});
  lessons.SaveProgress(english, {.unlocked = 8, .beat_period = 15, .good_lines = 0});
  EXPECT_EQ(lessons.LoadProgress(english),
            (LessonProgress{.unlocked = 8, .beat_period = 15, .good_lines = 0}));
  EXPECT_EQ(lessons.LoadProgress({"eng", "dvorak"}), std::nullopt);

  // Starting over: no progress, and the lines before it count no more.
  clock.now.UnixMilliseconds = 7000;
  lessons.ResetProgress(english);
  // A start over leaves a record of zeros, unlike the nullopt of a language and layout with no
  // progress saved.
  EXPECT_EQ(lessons.LoadProgress(english),
            (LessonProgress{.unlocked = 0, .beat_period = 0, .good_lines = 0}));
  EXPECT_TRUE(lessons.LastOccurrences(english, letters, 20)[0].empty());
  EXPECT_EQ(lessons.LastOccurrences({"deu", "de"}, letters, 20)[0].size(), 1u);
  EXPECT_EQ(store.Failure(), "");

  OpenedHistory opened = OpenHistoryForReading(path);
  ASSERT_EQ(opened.Error, "");
  SqliteStatement steps =
      opened.Database->Prepare("SELECT unlocked, reached_ms FROM lesson_unlock ORDER BY rowid");
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  while (steps.Step()) seen.emplace_back(steps.Integer(0), steps.Integer(1));
  // Two steps for three saves and a reset: 7 was noted at 5000, the second save of 7 at 6000 added
  // nothing, and 8 followed at 6000. The reset to 0 took neither away and added none.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{7, 5000}, {8, 6000}}));
}

TEST(LessonHistoryTest, AStoreThatFailedGivesNothingAndKeepsNothing) {
  support::TempDir dir;
  dir.Write("history.sqlite3", std::string(5000, 'x'));
  fakes::ManualHistoryClock clock;
  SqliteHistoryStore store(dir / "history.sqlite3");
  ASSERT_NE(store.Failure(), "");
  SqliteLessonHistory lessons(store, clock);
  const std::vector<char32_t> letters = {U'a'};
  // One empty list for the one letter, not an empty answer, so the result can still be indexed by
  // letter.
  EXPECT_EQ(lessons.LastOccurrences({"eng", "language"}, letters, 20),
            (std::vector<std::vector<LetterOccurrence>>(1)));
  lessons.SaveProgress({"eng", "language"}, {.unlocked = 7, .beat_period = 0, .good_lines = 0});
  EXPECT_EQ(lessons.LoadProgress({"eng", "language"}), std::nullopt);
  // The save above was dropped without an exception and without a write to the file the store
  // couldn't use.
  EXPECT_EQ(dir.Read("history.sqlite3"), std::string(5000, 'x'));
}

}  // namespace
}  // namespace tapir::platform
