/*
 * Reads the stored practice history and hands it to a visitor row by row, instead of building it
 * in memory. Open tells a history that does not exist from one that cannot be opened; Read then
 * goes through sessions, lessons and lines in that order, inside one transaction. The query's
 * language narrows all three, its first day only the lines. Database errors inside Read come back
 * as text, not as exceptions.
 */
#include "platform/sqlite/history_reader.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/sqlite/history_schema.hpp"

namespace tapir::platform {
namespace {

// Keeps NULL apart from a stored 0, so a line without a speed or rhythm does not look like one
// that scored zero.
std::optional<std::int32_t> OptionalInt(const SqliteStatement& s, int column) {
  if (s.IsNull(column)) return std::nullopt;
  return static_cast<std::int32_t>(s.Integer(column));
}

// A filter that is not set stays unbound, which SQLite treats as NULL, so the "?1 IS NULL OR"
// tests let every row through. with_day is false for statements that have no ?2 to bind.
void BindQuery(SqliteStatement& s, const HistoryQuery& query, bool with_day) {
  if (query.Language) s.Bind(1, std::string_view(*query.Language));
  // Days become milliseconds: day 2 is bound as 172800000.
  if (with_day && query.FirstLocalDay) s.Bind(2, std::int64_t{*query.FirstLocalDay * 86400000});
}

// Ends the reading's transaction however the reading ends.
struct ReadTransaction {
  SqliteDatabase& db;
  // A plain BEGIN takes no snapshot yet; the first SELECT does.
  explicit ReadTransaction(SqliteDatabase& database) : db(database) { db.Execute("BEGIN"); }
  ~ReadTransaction() {
    // An exception leaving a destructor would end the program, so a failed ROLLBACK is swallowed.
    try {
      db.Execute("ROLLBACK");
    } catch (const SqliteError&) {
      // Nothing was written; the connection closes next.
    }
  }
};

}  // namespace

std::unique_ptr<SqliteHistoryReader> SqliteHistoryReader::Open(const std::string& path,
                                                               std::string& error) {
  struct stat status {};
  // Null with an empty error means there is no history yet. Other stat failures go on to the
  // opening, whose error text is then reported.
  if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) {
    error.clear();
    return nullptr;
  }
  OpenedHistory opened = OpenHistoryForReading(path);
  if (!opened.Database) {
    error = "the practice history " + path + ": " + opened.Error;
    return nullptr;
  }
  return std::unique_ptr<SqliteHistoryReader>(
      new SqliteHistoryReader(std::move(opened.Database), path));
}

// Returns an empty text on success. Rows are handed over as they are read, so after an error the
// visitor may already hold part of the history.
std::string SqliteHistoryReader::Read(const HistoryQuery& query, HistoryVisitor& visitor) {
  SqliteDatabase& db = *database_;
  std::int64_t line_id = 0;
  try {
    // One snapshot for both statements, though another session records meanwhile.
    const ReadTransaction transaction(db);
    // Declared after the transaction, the statements are destroyed before its ROLLBACK runs.
    SqliteStatement sessions = db.Prepare(
        "SELECT id, started_ms, started_offset, language, alphabet_title, layout "
        "FROM session WHERE ?1 IS NULL OR language = ?1 ORDER BY id");
    BindQuery(sessions, query, false);
    while (sessions.Step()) {
      visitor.Session({.Id = sessions.Integer(0),
                       .Start = {sessions.Integer(1), static_cast<std::int32_t>(sessions.Integer(2))},
                       .Language = sessions.Text(3),
                       .AlphabetTitle = sessions.Text(4),
                       .Layout = sessions.Text(5)});
    }
    // A history older than the lessons has no table of them.
    if (db.QueryInteger("SELECT count(*) FROM sqlite_master WHERE name = 'lesson_unlock'") > 0) {
      SqliteStatement lessons = db.Prepare(
          "SELECT language, layout, unlocked, tempo, good_lines, started_ms FROM lesson "
          "WHERE ?1 IS NULL OR language = ?1 ORDER BY language, layout");
      BindQuery(lessons, query, false);
      SqliteStatement unlocks = db.Prepare(
          "SELECT unlocked, reached_ms FROM lesson_unlock WHERE language = ? AND layout = ? "
          "ORDER BY reached_ms, rowid");
      while (lessons.Step()) {
        StoredLesson lesson{.Language = lessons.Text(0),
                            .Layout = lessons.Text(1),
                            .Unlocked = lessons.Integer(2),
                            .BeatPeriod = static_cast<std::int32_t>(lessons.Integer(3)),
                            .GoodLines = static_cast<std::int32_t>(lessons.Integer(4)),
                            .StartedMs = lessons.Integer(5)};
        unlocks.Bind(1, std::string_view(lesson.Language)).Bind(2, std::string_view(lesson.Layout));
        while (unlocks.Step()) lesson.Unlocks.push_back({unlocks.Integer(0), unlocks.Integer(1)});
        // SQLite refuses new bindings on a stepped statement until it is reset, so the next lesson
        // depends on this.
        unlocks.Reset();
        visitor.Lesson(lesson);
      }
    }
    // The local day's bound is widened by a day so that the index on ended_ms is used; the exact
    // test is on each line's own local time.
    SqliteStatement lines = db.Prepare(
        "SELECT l.id, l.session_id, l.ended_ms, l.ended_offset, l.text, l.finished, "
        "l.characters, l.errors, l.speed, l.rhythm, l.seconds, l.ticks, l.metronome, "
        "l.tempo, l.keys FROM line l JOIN session s ON s.id = l.session_id "
        "WHERE (?1 IS NULL OR s.language = ?1) AND (?2 IS NULL OR "
        "(l.ended_ms >= ?2 - 86400000 AND l.ended_ms + l.ended_offset * 60000 >= ?2)) "
        "ORDER BY l.id");
    // For example, with ?2 at local midnight and an offset of 120 minutes, a line that ended
    // 3600000 ms before ?2 passes: 7200000 ms are added, which puts it an hour into the day.
    BindQuery(lines, query, true);
    std::vector<HistoryKey> keys;
    while (lines.Step()) {
      line_id = lines.Integer(0);
      // One undecodable line ends the whole reading; the lines before it have already been
      // visited.
      if (!DecodeHistoryKeysInto(lines.Blob(14), keys)) return "the practice history " + path_ + " holds a damaged line (" +
                        std::to_string(line_id) + ")";
      const std::string text = lines.Text(4);
      const StoredLine line{.Id = line_id,
                            .SessionId = lines.Integer(1),
                            .End = {lines.Integer(2), static_cast<std::int32_t>(lines.Integer(3))},
                            .Text = text,
                            .Finished = lines.Integer(5) != 0,
                            .Characters = static_cast<std::uint32_t>(lines.Integer(6)),
                            .Errors = static_cast<std::uint32_t>(lines.Integer(7)),
                            .Speed = OptionalInt(lines, 8),
                            .Rhythm = OptionalInt(lines, 9),
                            .Seconds = lines.Real(10),
                            .Ticks = lines.Integer(11),
                            .MetronomeOn = lines.Integer(12) != 0,
                            .MetronomeTempo = static_cast<std::int32_t>(lines.Integer(13))};
      visitor.Line(line, keys);
    }
  } catch (const SqliteError& error) {
    return "the practice history " + path_ + " cannot be read: " + error.what();
  }
  return {};
}

}  // namespace tapir::platform
