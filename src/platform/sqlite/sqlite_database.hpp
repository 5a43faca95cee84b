#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sqlite/sqlite_library.hpp"

namespace tapir::platform {

// A failure of SQLite, with its message (e.g. "database is locked").
class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }  // the extended result code

 private:
  int code_;
};

class SqliteStatement;

// One open connection. Every call throws SqliteError when SQLite fails.
class SqliteDatabase {
 public:
  // Opens with sqlite3_open_v2's flags (no URI names); throws when the library cannot be loaded
  // or the file cannot be opened.
  SqliteDatabase(const std::string& path, int flags);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Statements without parameters, such as "BEGIN IMMEDIATE" or a schema's creation.
  void Execute(const char* sql);
  SqliteStatement Prepare(std::string_view sql);
  // A query's one integer, e.g. "PRAGMA user_version".
  std::int64_t QueryInteger(std::string_view sql);
  void SetBusyTimeout(int milliseconds);
  std::int64_t LastInsertRowid() const;

  const SqliteLibrary& Api() const { return api_; }
  sqlite3* Handle() const { return db_; }
  // Throws SqliteError for a result other than SQLITE_OK, SQLITE_ROW and SQLITE_DONE.
  void Check(int result) const;

 private:
  const SqliteLibrary& api_;
  sqlite3* db_ = nullptr;
};

// A prepared statement; parameters are numbered from 1, columns from 0.
class SqliteStatement {
 public:
  SqliteStatement(SqliteDatabase& db, sqlite3_stmt* statement) : db_(&db), stmt_(statement) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& Bind(int index, std::int64_t value);
  SqliteStatement& Bind(int index, double value);
  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& Bind(int index, std::span<const std::uint8_t> blob);
  SqliteStatement& Bind(int index, std::optional<std::int64_t> value);
  // The next row: true while there is one.
  bool Step();
  // Runs it to its end, then makes it ready to run again with new values.
  void Run();
  void Reset();

  bool IsNull(int column) const;
  std::int64_t Integer(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  std::span<const std::uint8_t> Blob(int column) const;

 private:
  SqliteDatabase* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace tapir::platform
