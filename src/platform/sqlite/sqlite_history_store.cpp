/*
 * Records a practice session in the SQLite history and tallies typed keys per letter from the
 * stored lines. BeginSession has to succeed first, since its row's id is what RecordLine and
 * EndSession write under. Writes run through Transaction, whose first failure stays in failure_;
 * from then on writes are refused and the store's own reads come back empty. LetterKeyCounts
 * supplies the tallies that WeakestLetters ranks, and HistoryFailureLine words the kept failure
 * for the user.
 */
#include "platform/sqlite/sqlite_history_store.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/sqlite/history_schema.hpp"

namespace tapir::platform {

SqliteHistoryStore::SqliteHistoryStore(std::string path, int busy_timeout_ms)
    : path_(std::move(path)) {
  // A database that cannot be opened does not make the constructor throw: db_ stays null, failure_
  // holds the reason, and later calls return false or nothing.
  OpenedHistory opened = OpenHistoryForWriting(path_, busy_timeout_ms);
  db_ = std::move(opened.Database);
  if (!opened.Error.empty()) failure_ = opened.Error;
}

SqliteHistoryStore::~SqliteHistoryStore() = default;

template <typename Write>
bool SqliteHistoryStore::Transaction(const char* what, Write write) {
  if (!failure_.empty() || db_ == nullptr) return false;
  try {
    // Takes the write lock at once, so waiting for another session happens here and not halfway
    // through `write`. It stands outside the inner try because a refused BEGIN leaves nothing to
    // roll back.
    db_->Execute("BEGIN IMMEDIATE");
    try {
      write(*db_);
      db_->Execute("COMMIT");
    } catch (...) {
      // Called raw, with its result dropped: SQLite may have rolled back by itself already, and a
      // throw from here would replace the first error. Any exception is rolled back, but only a
      // SqliteError becomes failure_; others go on to the caller.
      db_->Api().Exec(db_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const SqliteError& error) {
    failure_ = std::string(what) + ": " + error.what();
    return false;
  }
  return true;
}

bool SqliteHistoryStore::WriteTransaction(const char* what,
                                          const std::function<void(SqliteDatabase&)>& write) {
  // Transaction is a template defined in this source file, so other stores come in through this
  // std::function form.
  return Transaction(what, write);
}

bool SqliteHistoryStore::BeginSession(const HistorySession& session) {
  return Transaction("the session could not be begun", [&](SqliteDatabase& db) {
    db.Prepare(
          "INSERT INTO session (started_ms, started_offset, language, alphabet_title, layout,"
          " version) VALUES (?, ?, ?, ?, ?, ?)")
        .Bind(1, session.Start.UnixMilliseconds)
        .Bind(2, std::int64_t{session.Start.OffsetMinutes})
        .Bind(3, session.Language)
        .Bind(4, session.AlphabetTitle)
        .Bind(5, session.Layout)
        .Bind(6, session.ProgramVersion)
        .Run();
    // Read before the COMMIT. Should that fail, the id names no row, but failure_ is set by then
    // and blocks the lines that would use it.
    session_id_ = db.LastInsertRowid();
  });
}

bool SqliteHistoryStore::RecordLine(const HistoryLine& line) {
  // Zero means no session was begun, as SQLite numbers new rows in an empty table from 1. The call
  // is refused without setting failure_.
  if (session_id_ == 0) return false;
  const std::vector<std::uint8_t> keys = EncodeHistoryKeys(line.Keys);
  // Widens to the type Bind takes for optional values, so an absent speed or rhythm is stored as
  // NULL and not as 0.
  const auto optional = [](std::optional<std::int32_t> value) -> std::optional<std::int64_t> {
    if (value) return *value;
    return std::nullopt;
  };
  const bool written = Transaction("a line could not be written", [&](SqliteDatabase& db) {
    db.Prepare(
          "INSERT INTO line (session_id, ended_ms, ended_offset, text, finished, characters,"
          " errors, speed, rhythm, seconds, ticks, metronome, tempo, keys)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, session_id_)
        .Bind(2, line.End.UnixMilliseconds)
        .Bind(3, std::int64_t{line.End.OffsetMinutes})
        .Bind(4, line.Text)
        .Bind(5, std::int64_t{line.Finished ? 1 : 0})
        .Bind(6, std::int64_t{line.Characters})
        .Bind(7, std::int64_t{line.Errors})
        .Bind(8, optional(line.Speed))
        .Bind(9, optional(line.Rhythm))
        .Bind(10, line.Seconds)
        .Bind(11, line.Ticks)
        .Bind(12, std::int64_t{line.MetronomeOn ? 1 : 0})
        .Bind(13, std::int64_t{line.MetronomeTempo})
        .Bind(14, std::span<const std::uint8_t>(keys))
        .Run();
  });
  // Counted only after the commit, so the number matches the lines really in the database.
  if (written) ++lines_recorded_;
  return written;
}

bool SqliteHistoryStore::EndSession(HistoryTime end) {
  if (session_id_ == 0) return false;
  // Until this runs the session's end columns are NULL. session_id_ is kept, so a later line would
  // still join the same session.
  return Transaction("the session's end could not be written", [&](SqliteDatabase& db) {
    db.Prepare("UPDATE session SET ended_ms = ?, ended_offset = ? WHERE id = ?")
        .Bind(1, end.UnixMilliseconds)
        .Bind(2, std::int64_t{end.OffsetMinutes})
        .Bind(3, session_id_)
        .Run();
  });
}

// Walks the language's newest lines by id, whatever their layout. A line whose keys cannot be
// decoded is skipped but still uses up one of `lines`. Each key counts for the letter expected,
// and as wrong when Typed is set: three keys awaiting 'e', one with Typed, give Keys 3 and Wrong
// 1. Letters never awaited are absent from the map.
std::map<char32_t, LetterKeys> LetterKeyCounts(SqliteDatabase& db, const std::string& language,
                                               int lines) {
  std::map<char32_t, LetterKeys> letters;
  SqliteStatement rows = db.Prepare(
      "SELECT line.keys FROM line JOIN session ON session.id = line.session_id"
      " WHERE session.language = ? ORDER BY line.id DESC LIMIT ?");
  rows.Bind(1, language).Bind(2, std::int64_t{lines});
  while (rows.Step()) {
    const std::optional<std::vector<HistoryKey>> keys = DecodeHistoryKeys(rows.Blob(0));
    if (!keys) continue;
    for (const HistoryKey& key : *keys) {
      LetterKeys& tally = letters[key.Expected];
      ++tally.Keys;
      if (key.Typed) ++tally.Wrong;
    }
  }
  return letters;
}

std::vector<char32_t> WeakestLetters(SqliteDatabase& db, const std::string& language) {
  using Tally = LetterKeys;
  const std::map<char32_t, LetterKeys> letters = LetterKeyCounts(db, language, kWeakestOverLines);
  std::vector<std::pair<char32_t, Tally>> ranked;
  for (const auto& [letter, tally] : letters) {
    if (tally.Keys >= kWeakestLeastKeys && tally.Wrong > 0 && letter != U' ') {
      ranked.emplace_back(letter, tally);
    }
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    // a.wrong / a.keys > b.wrong / b.keys, in integers.
    const std::int64_t left = a.second.Wrong * b.second.Keys;
    const std::int64_t right = b.second.Wrong * a.second.Keys;
    if (left != right) return left > right;
    if (a.second.Keys != b.second.Keys) return a.second.Keys > b.second.Keys;
    // Letters are unique map keys, so this last test settles every tie and the order is the same
    // on each run.
    return a.first < b.first;
  });
  std::vector<char32_t> weakest;
  for (const auto& entry : ranked) {
    if (weakest.size() == static_cast<std::size_t>(kWeakestLetters)) break;
    weakest.push_back(entry.first);
  }
  return weakest;
}

// A failed read gives an empty list and leaves failure_ unset, so recording goes on.
std::vector<char32_t> SqliteHistoryStore::WeakestLettersOf(const std::string& language) {
  if (db_ == nullptr || !failure_.empty()) return {};
  try {
    return WeakestLetters(*db_, language);
  } catch (const SqliteError&) {
    return {};
  }
}

std::map<char32_t, LetterKeys> SqliteHistoryStore::LetterKeyCountsOf(const std::string& language) {
  if (db_ == nullptr || !failure_.empty()) return {};
  try {
    return LetterKeyCounts(*db_, language, kHeatMapOverLines);
  } catch (const SqliteError&) {
    return {};
  }
}

std::string HistoryFailureLine(const SqliteHistoryStore& store) {
  if (store.Failure().empty()) return {};
  const std::uint32_t lines = store.LinesRecorded();
  // Zero lines reads as not kept even when the session's own row was written.
  const std::string kept = lines == 0
                               ? "this session was not kept"
                               : "this session was kept only in part (" + std::to_string(lines) +
                                     (lines == 1 ? " line)" : " lines)");
  return "Tapir: practice history " + store.Path() + ": " + store.Failure() + "; " + kept + ".";
}

}  // namespace tapir::platform
