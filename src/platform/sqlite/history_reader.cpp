#include "platform/sqlite/history_reader.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace tapir::platform {

struct SqliteHistoryReader::Database {
  sqlite3* handle = nullptr;
  std::string path;
  ~Database() { sqlite3_close(handle); }
};

namespace {

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

std::optional<std::int32_t> OptionalInt(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int(s, column);
}

std::string Text(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                         : std::string();
}

void BindQuery(sqlite3_stmt* s, const HistoryQuery& query) {
  if (query.Language) {
    sqlite3_bind_text(s, 1, query.Language->data(), static_cast<int>(query.Language->size()),
                      SQLITE_TRANSIENT);
  }
  if (query.FirstLocalDay) sqlite3_bind_int64(s, 2, *query.FirstLocalDay * 86400000);
}

}  // namespace

SqliteHistoryReader::SqliteHistoryReader(std::unique_ptr<Database> database)
    : database_(std::move(database)) {}

SqliteHistoryReader::~SqliteHistoryReader() = default;

std::unique_ptr<SqliteHistoryReader> SqliteHistoryReader::Open(const std::string& path,
                                                               std::string& error) {
  const std::string named = "the practice history " + path;
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  if (!std::filesystem::exists(status)) {
    error.clear();
    return nullptr;
  }
  // A FIFO would block the opening, a folder fails later with a vaguer message.
  if (!std::filesystem::is_regular_file(status)) {
    error = named + " is not a regular file";
    return nullptr;
  }
  auto database = std::make_unique<Database>();
  database->path = path;
  if (sqlite3_open_v2(path.c_str(), &database->handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    error = named + " cannot be opened: " + sqlite3_errmsg(database->handle);
    return nullptr;
  }
  sqlite3_busy_timeout(database->handle, 5000);

  Statement version(database->handle, "PRAGMA user_version");
  if (!version || sqlite3_step(version.get()) != SQLITE_ROW) {
    error = named + " cannot be read: " + sqlite3_errmsg(database->handle);
    return nullptr;
  }
  const int schema = sqlite3_column_int(version.get(), 0);
  if (schema == 0) {
    error = named + " is not a Tapir practice history";
    return nullptr;
  }
  if (schema > kHistoryReadVersion) {
    error = named + " was written by a newer Tapir (schema version " + std::to_string(schema) +
            "); this one reads version " + std::to_string(kHistoryReadVersion);
    return nullptr;
  }
  return std::unique_ptr<SqliteHistoryReader>(new SqliteHistoryReader(std::move(database)));
}

std::string SqliteHistoryReader::Read(const HistoryQuery& query, HistoryVisitor& visitor) {
  sqlite3* db = database_->handle;
  const auto failure = [&] {
    return "the practice history " + database_->path + " cannot be read: " + sqlite3_errmsg(db);
  };
  // One snapshot for both statements, though another session records meanwhile.
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return failure();
  struct Rollback {
    sqlite3* db;
    ~Rollback() { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }
  } rollback{db};

  Statement sessions(db,
                     "SELECT id, started_ms, started_offset, language, alphabet_title, layout "
                     "FROM session WHERE ?1 IS NULL OR language = ?1 ORDER BY id");
  if (!sessions) return failure();
  BindQuery(sessions.get(), {query.Language, std::nullopt});
  int step = 0;
  while ((step = sqlite3_step(sessions.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = sessions.get();
    visitor.Session({.Id = sqlite3_column_int64(s, 0),
                     .Start = {sqlite3_column_int64(s, 1), sqlite3_column_int(s, 2)},
                     .Language = Text(s, 3),
                     .AlphabetTitle = Text(s, 4),
                     .Layout = Text(s, 5)});
  }
  if (step != SQLITE_DONE) return failure();

  // The local day's bound is widened by the largest offset so that the index on ended_ms is used;
  // the exact test is on each line's own local time.
  Statement lines(db,
                  "SELECT l.id, l.session_id, l.ended_ms, l.ended_offset, l.text, l.finished, "
                  "l.characters, l.errors, l.speed, l.rhythm, l.seconds, l.ticks, l.metronome, "
                  "l.tempo, l.keys FROM line l JOIN session s ON s.id = l.session_id "
                  "WHERE (?1 IS NULL OR s.language = ?1) AND (?2 IS NULL OR "
                  "(l.ended_ms >= ?2 - 86400000 AND l.ended_ms + l.ended_offset * 60000 >= ?2)) "
                  "ORDER BY l.id");
  if (!lines) return failure();
  BindQuery(lines.get(), query);
  while ((step = sqlite3_step(lines.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = lines.get();
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 14));
    const auto keys = DecodeHistoryKeys(
        std::span<const std::uint8_t>(blob, static_cast<std::size_t>(sqlite3_column_bytes(s, 14))));
    if (!keys) {
      return "the practice history " + database_->path + " holds a damaged line (" +
             std::to_string(sqlite3_column_int64(s, 0)) + ")";
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 4));
    const StoredLine line{
        .Id = sqlite3_column_int64(s, 0),
        .SessionId = sqlite3_column_int64(s, 1),
        .End = {sqlite3_column_int64(s, 2), sqlite3_column_int(s, 3)},
        .Text = text != nullptr
                    ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, 4)))
                    : std::string_view(),
        .Finished = sqlite3_column_int(s, 5) != 0,
        .Characters = static_cast<std::uint32_t>(sqlite3_column_int64(s, 6)),
        .Errors = static_cast<std::uint32_t>(sqlite3_column_int64(s, 7)),
        .Speed = OptionalInt(s, 8),
        .Rhythm = OptionalInt(s, 9),
        .Seconds = sqlite3_column_double(s, 10),
        .Ticks = sqlite3_column_int64(s, 11),
        .MetronomeOn = sqlite3_column_int(s, 12) != 0,
        .MetronomeTempo = sqlite3_column_int(s, 13)};
    visitor.Line(line, *keys);
  }
  if (step != SQLITE_DONE) return failure();
  return {};
}

}  // namespace tapir::platform
