/*
 * Fills a table of SQLite function pointers from the shared library at run time and hands out one
 * copy of it for the whole process. Callers reach SQLite through the returned pointer and must
 * check it for null first.
 */
#include "platform/sqlite/sqlite_library.hpp"

#include <optional>

#include "platform/posix/shared_library.hpp"

namespace tapir::platform {

namespace {

std::optional<SqliteLibrary> Load() {
  return LoadFunctions<SqliteLibrary>(kSqliteSoname, [](void* library, SqliteLibrary& s) {
    // The chain stops at the first name that is not found and yields false, so one absent function
    // fails the whole load. A member added to SqliteLibrary needs its own entry here, or nothing
    // fills its pointer.
    return FindFunction(library, "sqlite3_open_v2", s.OpenV2) &&
           FindFunction(library, "sqlite3_close_v2", s.CloseV2) &&
           FindFunction(library, "sqlite3_errmsg", s.ErrMsg) &&
           FindFunction(library, "sqlite3_errstr", s.ErrStr) &&
           FindFunction(library, "sqlite3_extended_result_codes", s.ExtendedResultCodes) &&
           FindFunction(library, "sqlite3_busy_timeout", s.BusyTimeout) &&
           FindFunction(library, "sqlite3_exec", s.Exec) &&
           FindFunction(library, "sqlite3_prepare_v2", s.PrepareV2) &&
           FindFunction(library, "sqlite3_bind_int64", s.BindInt64) &&
           FindFunction(library, "sqlite3_bind_double", s.BindDouble) &&
           FindFunction(library, "sqlite3_bind_text", s.BindText) &&
           FindFunction(library, "sqlite3_bind_blob", s.BindBlob) &&
           FindFunction(library, "sqlite3_bind_null", s.BindNull) &&
           FindFunction(library, "sqlite3_step", s.Step) &&
           FindFunction(library, "sqlite3_reset", s.Reset) &&
           FindFunction(library, "sqlite3_clear_bindings", s.ClearBindings) &&
           FindFunction(library, "sqlite3_column_type", s.ColumnType) &&
           FindFunction(library, "sqlite3_column_int64", s.ColumnInt64) &&
           FindFunction(library, "sqlite3_column_double", s.ColumnDouble) &&
           FindFunction(library, "sqlite3_column_text", s.ColumnText) &&
           FindFunction(library, "sqlite3_column_blob", s.ColumnBlob) &&
           FindFunction(library, "sqlite3_column_bytes", s.ColumnBytes) &&
           FindFunction(library, "sqlite3_finalize", s.Finalize) &&
           FindFunction(library, "sqlite3_last_insert_rowid", s.LastInsertRowid);
  });
}

}  // namespace

const SqliteLibrary* LoadSqliteLibrary() {
  // A static local is initialized once, even when several threads call at the same time. A failed
  // load is remembered too: later calls return null without another try.
  static const std::optional<SqliteLibrary> sqlite = Load();
  return sqlite ? &*sqlite : nullptr;
}

}  // namespace tapir::platform
