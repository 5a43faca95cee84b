#pragma once

#include <memory>
#include <string>

#include "platform/sqlite/sqlite_database.hpp"

namespace tapir::platform {

// The schema version this program writes and reads (PRAGMA user_version).
inline constexpr int kHistorySchemaVersion = 2;

// The practice history's database opened, or why it could not be: Error is one phrase, such as
// "file is not a database" or "made by a newer version of Tapir (schema 3; this one knows 2)".
struct OpenedHistory {
  std::unique_ptr<SqliteDatabase> Database;
  std::string Error;
};

// Opens the database read-only and checks that it is a practice history of this version or an
// earlier one (read as it is); it is
// never changed, created or migrated.
OpenedHistory OpenHistoryForReading(const std::string& path);

// Opens the database to record into: the missing folders made 0700, a missing file made 0600,
// then checked (quick_check), put into WAL mode and migrated to this version in one
// BEGIN IMMEDIATE transaction. A file that is no SQLite database, one of a newer version or
// one that holds other tables is left exactly as it was.
OpenedHistory OpenHistoryForWriting(const std::string& path, int busy_timeout_ms);

// The version the database is at, and how many tables it holds besides SQLite's own.
int HistorySchemaVersion(SqliteDatabase& db);

// Brings a database of an earlier version (0: empty) up to kHistorySchemaVersion, each step in
// order, all in one transaction begun with BEGIN IMMEDIATE; nothing for one already there.
// Throws SqliteError on a failure, the database left as it was.
void MigrateHistory(SqliteDatabase& db);

}  // namespace tapir::platform
