/*
 * Wraps SQLite's C functions, reached through a table loaded at run time, in an owning connection
 * and owning statements. Failing result codes become SqliteError in Check. A statement has its
 * parameters bound, is stepped to a row, and then has that row's columns read; Run covers the
 * whole cycle when the rows don't matter. Each statement points back to its SqliteDatabase, which
 * must outlive it.
 */
#include "platform/sqlite/sqlite_database.hpp"

namespace tapir::platform {

namespace {

// Called from the constructor's initializer list, so without the library the throw comes before
// there is a connection to close.
const SqliteLibrary& Library() {
  const SqliteLibrary* api = LoadSqliteLibrary();
  if (api == nullptr) {
    throw SqliteError(
        std::string(kSqliteSoname) + " cannot be loaded (Debian package " + kSqlitePackage + ")",
        SQLITE_ERROR);
  }
  return *api;
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, int flags) : api_(Library()) {
  const int result = api_.OpenV2(path.c_str(), &db_, flags, nullptr);
  if (result != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It owns the message, so that is
    // copied before the close, and it is closed here because a throwing constructor never reaches
    // the destructor.
    const std::string message = db_ != nullptr ? api_.ErrMsg(db_) : api_.ErrStr(result);
    api_.CloseV2(db_);
    throw SqliteError(message, result);
  }
  // From here errors carry extended codes; a caller after the primary one masks with 0xFF, as in
  // 517 & 0xFF = 5, SQLITE_BUSY.
  api_.ExtendedResultCodes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() { api_.CloseV2(db_); }

void SqliteDatabase::Check(int result) const {
  if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
  throw SqliteError(api_.ErrMsg(db_), result);
}

void SqliteDatabase::Execute(const char* sql) {
  Check(api_.Exec(db_, sql, nullptr, nullptr, nullptr));
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // The length is passed, so `sql` needs no terminating zero. Only the first statement is
  // compiled; scripts of several go through Execute.
  Check(api_.PrepareV2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr));
  return SqliteStatement(*this, statement);
}

std::int64_t SqliteDatabase::QueryInteger(std::string_view sql) {
  SqliteStatement statement = Prepare(sql);
  if (!statement.Step()) throw SqliteError("no result", SQLITE_ERROR);
  return statement.Integer(0);
}

void SqliteDatabase::SetBusyTimeout(int milliseconds) {
  Check(api_.BusyTimeout(db_, milliseconds));
}

std::int64_t SqliteDatabase::LastInsertRowid() const { return api_.LastInsertRowid(db_); }

SqliteStatement::~SqliteStatement() {
  // Null once moved from. Finalize's result is left alone: it repeats a failure Step has already
  // thrown.
  if (stmt_ != nullptr) db_->Api().Finalize(stmt_);
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  db_->Check(db_->Api().BindInt64(stmt_, index, value));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
  db_->Check(db_->Api().BindDouble(stmt_, index, value));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before Step.
  db_->Check(db_->Api().BindText(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::span<const std::uint8_t> blob) {
  // A blob of no bytes is still a blob, not NULL.
  static const std::uint8_t kNothing = 0;
  // An empty span may have a null pointer, which SQLite would bind as NULL and a NOT NULL column
  // such as line.keys would refuse.
  db_->Check(db_->Api().BindBlob(stmt_, index, blob.empty() ? &kNothing : blob.data(),
                                 static_cast<int>(blob.size()), SQLITE_TRANSIENT));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::optional<std::int64_t> value) {
  if (value) return Bind(index, *value);
  db_->Check(db_->Api().BindNull(stmt_, index));
  return *this;
}

bool SqliteStatement::Step() {
  const int result = db_->Api().Step(stmt_);
  db_->Check(result);
  return result == SQLITE_ROW;
}

void SqliteStatement::Run() {
  while (Step()) {
  }
  Reset();
}

// Clearing the bindings leaves each parameter NULL until it is bound again.
void SqliteStatement::Reset() {
  db_->Api().Reset(stmt_);
  db_->Api().ClearBindings(stmt_);
}

bool SqliteStatement::IsNull(int column) const {
  // Ask this before reading the column as another type, since a conversion leaves the reported
  // type undefined.
  return db_->Api().ColumnType(stmt_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::Integer(int column) const {
  return db_->Api().ColumnInt64(stmt_, column);
}

double SqliteStatement::Real(int column) const { return db_->Api().ColumnDouble(stmt_, column); }

std::string SqliteStatement::Text(int column) const {
  // The text is fetched first because that may convert the value, and the byte count must be that
  // of the converted form.
  const unsigned char* text = db_->Api().ColumnText(stmt_, column);
  const int size = db_->Api().ColumnBytes(stmt_, column);
  return text == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

// The view points into SQLite's memory and lasts only until the next Step, Reset or the
// statement's end. NULL and an empty blob both give an empty span.
std::span<const std::uint8_t> SqliteStatement::Blob(int column) const {
  const void* blob = db_->Api().ColumnBlob(stmt_, column);
  const int size = db_->Api().ColumnBytes(stmt_, column);
  if (blob == nullptr) return {};
  return {static_cast<const std::uint8_t*>(blob), static_cast<std::size_t>(size)};
}

}  // namespace tapir::platform
