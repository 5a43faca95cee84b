/*
 * Keeps lesson progress in SQLite and gathers recent occurrences of letters from the recorded
 * lines. Reads use the store's readable database and give an empty result when there is none or a
 * query throws; writes run in the store's transactions. The two sides meet in started_ms:
 * ResetProgress moves it forward without deleting any line, and LastOccurrences then passes over
 * lines that ended before it.
 */
#include "platform/sqlite/sqlite_lesson_history.hpp"

#include <algorithm>

namespace tapir::platform {

namespace {

// When the lessons of the key started (over), 0 when they never did.
std::int64_t StartedMs(SqliteDatabase& db, const LessonKey& key) {
  SqliteStatement query =
      db.Prepare("SELECT started_ms FROM lesson WHERE language = ? AND layout = ?");
  query.Bind(1, key.language).Bind(2, key.layout);
  return query.Step() ? query.Integer(0) : 0;
}

}  // namespace

std::vector<std::vector<LetterOccurrence>> SqliteLessonHistory::LastOccurrences(
    const LessonKey& key, std::span<const char32_t> letters, std::size_t count) {
  std::vector<std::vector<LetterOccurrence>> last(letters.size());
  SqliteDatabase* db = store_.Readable();
  if (db == nullptr) return last;
  try {
    SqliteStatement query = db->Prepare(
        "SELECT line.keys FROM line JOIN session ON session.id = line.session_id"
        " WHERE session.language = ? AND session.layout = ? AND line.ended_ms >= ?"
        " ORDER BY line.id DESC LIMIT ?");
    query.Bind(1, key.language)
        .Bind(2, key.layout)
        .Bind(3, StartedMs(*db, key))
        .Bind(4, std::int64_t{kLessonLinesRead});
    // Counts the letters that have reached `count`; once it equals the number of letters, no
    // further line is fetched.
    std::size_t complete = 0;
    while (complete < letters.size() && query.Step()) {
      const std::optional<std::vector<HistoryKey>> keys = DecodeHistoryKeys(query.Blob(0));
      // A line whose blob does not decode is skipped, though it still uses up one of the rows the
      // LIMIT allows.
      if (!keys) continue;
      // The line's occurrences of each letter, in the order typed.
      std::vector<std::vector<LetterOccurrence>> in_line(letters.size());
      std::vector<bool> missed(letters.size());
      for (const HistoryKey& typed : *keys) {
        const auto found = std::find(letters.begin(), letters.end(), typed.Expected);
        if (found == letters.end()) continue;
        const auto i = static_cast<std::size_t>(found - letters.begin());
        // A key with Typed set is no occurrence itself: it marks the next one of that letter in
        // the line as missed. An 'e' with Typed set, then two without, gives two occurrences, the
        // first flagged true and the second false. The flags start afresh with each line, so a
        // miss with no later occurrence in its line is dropped.
        if (typed.Typed) {
          missed[i] = true;
          continue;
        }
        in_line[i].push_back(
            {typed.Timed ? std::optional(typed.WaitMicroseconds) : std::nullopt, missed[i]});
        missed[i] = false;
      }
      for (std::size_t i = 0; i < letters.size(); ++i) {
        if (last[i].size() >= count || in_line[i].empty()) continue;
        // Older lines go in front; only the newest `count` are kept.
        const std::size_t wanted = std::min(count - last[i].size(), in_line[i].size());
        last[i].insert(last[i].begin(), in_line[i].end() - static_cast<std::ptrdiff_t>(wanted),
                       in_line[i].end());
        // Each letter is counted once, as the size test above skips it from the next line on.
        if (last[i].size() == count) ++complete;
      }
    }
  } catch (const SqliteError&) {
    // Whatever was gathered before the error is dropped, so the caller never gets a partial
    // history.
    return std::vector<std::vector<LetterOccurrence>>(letters.size());
  }
  return last;
}

std::optional<LessonProgress> SqliteLessonHistory::LoadProgress(const LessonKey& key) {
  SqliteDatabase* db = store_.Readable();
  if (db == nullptr) return std::nullopt;
  try {
    SqliteStatement query = db->Prepare(
        "SELECT unlocked, tempo, good_lines FROM lesson WHERE language = ? AND layout = ?");
    query.Bind(1, key.language).Bind(2, key.layout);
    if (!query.Step()) return std::nullopt;
    // A negative stored count becomes 0 first, since the cast to an unsigned type would turn it
    // into a huge number.
    return LessonProgress{
        .unlocked = static_cast<std::size_t>(std::max<std::int64_t>(0, query.Integer(0))),
        .beat_period = static_cast<std::int16_t>(query.Integer(1)),
        .good_lines = static_cast<int>(query.Integer(2))};
  } catch (const SqliteError&) {
    return std::nullopt;
  }
}

void SqliteLessonHistory::SaveProgress(const LessonKey& key, const LessonProgress& progress) {
  const std::int64_t now = clock_.Now().UnixMilliseconds;
  store_.WriteTransaction("the lesson's progress could not be kept", [&](SqliteDatabase& db) {
    // The old count has to be read before the upsert below overwrites it.
    SqliteStatement before =
        db.Prepare("SELECT unlocked FROM lesson WHERE language = ? AND layout = ?");
    before.Bind(1, key.language).Bind(2, key.layout);
    // With no row yet, -1 differs from any real count, so a first save is logged as an unlock even
    // at 0 letters.
    const std::int64_t was = before.Step() ? before.Integer(0) : -1;
    before.Reset();
    // The 0 for started_ms goes only into a new row. An existing row keeps its own value, so
    // saving does not undo the start that a reset has set.
    db.Prepare(
          "INSERT INTO lesson (language, layout, unlocked, tempo, good_lines, started_ms,"
          " updated_ms) VALUES (?, ?, ?, ?, ?, 0, ?)"
          " ON CONFLICT (language, layout) DO UPDATE SET unlocked = excluded.unlocked,"
          " tempo = excluded.tempo, good_lines = excluded.good_lines,"
          " updated_ms = excluded.updated_ms")
        .Bind(1, key.language)
        .Bind(2, key.layout)
        .Bind(3, static_cast<std::int64_t>(progress.unlocked))
        .Bind(4, std::int64_t{progress.beat_period})
        .Bind(5, std::int64_t{progress.good_lines})
        .Bind(6, now)
        .Run();
    // Logs only a changed count, up or down: with 5 stored, saving 5 adds no row and saving 6 adds
    // one with the same time as updated_ms.
    if (was != static_cast<std::int64_t>(progress.unlocked)) {
      db.Prepare(
            "INSERT INTO lesson_unlock (language, layout, unlocked, reached_ms) VALUES (?, ?, ?, "
            "?)")
          .Bind(1, key.language)
          .Bind(2, key.layout)
          .Bind(3, static_cast<std::int64_t>(progress.unlocked))
          .Bind(4, now)
          .Run();
    }
  });
}

void SqliteLessonHistory::ResetProgress(const LessonKey& key) {
  const std::int64_t now = clock_.Now().UnixMilliseconds;
  store_.WriteTransaction("the lessons could not be started over", [&](SqliteDatabase& db) {
    // Inserts a row even where none exists, so that the new start is recorded in either case.
    // LoadProgress afterwards gives zeros, not nullopt.
    db.Prepare(
          "INSERT INTO lesson (language, layout, unlocked, tempo, good_lines, started_ms,"
          " updated_ms) VALUES (?, ?, 0, 0, 0, ?, ?)"
          " ON CONFLICT (language, layout) DO UPDATE SET unlocked = 0, tempo = 0,"
          " good_lines = 0, started_ms = excluded.started_ms, updated_ms = excluded.updated_ms")
        .Bind(1, key.language)
        .Bind(2, key.layout)
        .Bind(3, now)
        .Bind(4, now)
        .Run();
  });
}

}  // namespace tapir::platform
