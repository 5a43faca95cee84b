#pragma once

#include <sqlite3.h>

namespace tapir::platform {

// The SQLite functions the practice history calls, from the shared library loaded at run time:
// a run with the history off never maps it.
struct SqliteLibrary {
  decltype(&sqlite3_open_v2) OpenV2;
  decltype(&sqlite3_close_v2) CloseV2;
  decltype(&sqlite3_errmsg) ErrMsg;
  decltype(&sqlite3_errstr) ErrStr;
  decltype(&sqlite3_extended_result_codes) ExtendedResultCodes;
  decltype(&sqlite3_busy_timeout) BusyTimeout;
  decltype(&sqlite3_exec) Exec;
  decltype(&sqlite3_prepare_v2) PrepareV2;
  decltype(&sqlite3_bind_int64) BindInt64;
  decltype(&sqlite3_bind_double) BindDouble;
  decltype(&sqlite3_bind_text) BindText;
  decltype(&sqlite3_bind_blob) BindBlob;
  decltype(&sqlite3_bind_null) BindNull;
  decltype(&sqlite3_step) Step;
  decltype(&sqlite3_reset) Reset;
  decltype(&sqlite3_clear_bindings) ClearBindings;
  decltype(&sqlite3_column_type) ColumnType;
  decltype(&sqlite3_column_int64) ColumnInt64;
  decltype(&sqlite3_column_double) ColumnDouble;
  decltype(&sqlite3_column_text) ColumnText;
  decltype(&sqlite3_column_blob) ColumnBlob;
  decltype(&sqlite3_column_bytes) ColumnBytes;
  decltype(&sqlite3_finalize) Finalize;
  decltype(&sqlite3_last_insert_rowid) LastInsertRowid;
};

// The library's file name, and the Debian package that holds it.
inline constexpr const char* kSqliteSoname = "libsqlite3.so.0";
inline constexpr const char* kSqlitePackage = "libsqlite3-0";

// Loads SQLite on the first call; later calls return the same. Null when the library or one of
// its functions cannot be had. The library stays loaded.
const SqliteLibrary* LoadSqliteLibrary();

}  // namespace tapir::platform
