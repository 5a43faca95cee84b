#include "platform/sqlite/history_schema.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tapir::platform {

namespace {

// Migration i brings a database of version i to version i + 1.
constexpr std::array<const char*, kHistorySchemaVersion> kMigrations = {
    // 0 -> 1: the sessions and their lines.
    R"(
CREATE TABLE session (
  id             INTEGER PRIMARY KEY,
  started_ms     INTEGER NOT NULL,
  started_offset INTEGER NOT NULL,
  ended_ms       INTEGER,
  ended_offset   INTEGER,
  language       TEXT NOT NULL,
  alphabet_title TEXT NOT NULL,
  layout         TEXT NOT NULL,
  version        TEXT NOT NULL
);
CREATE TABLE line (
  id           INTEGER PRIMARY KEY,
  session_id   INTEGER NOT NULL REFERENCES session(id),
  ended_ms     INTEGER NOT NULL,
  ended_offset INTEGER NOT NULL,
  text         TEXT NOT NULL,
  finished     INTEGER NOT NULL,
  characters   INTEGER NOT NULL,
  errors       INTEGER NOT NULL,
  speed        INTEGER,
  rhythm       INTEGER,
  seconds      REAL NOT NULL,
  ticks        INTEGER NOT NULL,
  metronome    INTEGER NOT NULL,
  tempo        INTEGER NOT NULL,
  keys         BLOB NOT NULL
);
CREATE INDEX line_by_session ON line(session_id);
CREATE INDEX line_by_end ON line(ended_ms);
)",
    // 1 -> 2: the lessons' progress per language and layout, and each letter's unlocking.
    R"(
CREATE TABLE lesson (
  language    TEXT NOT NULL,
  layout      TEXT NOT NULL,
  unlocked    INTEGER NOT NULL,
  tempo       INTEGER NOT NULL,
  good_lines  INTEGER NOT NULL,
  started_ms  INTEGER NOT NULL,
  updated_ms  INTEGER NOT NULL,
  PRIMARY KEY (language, layout)
);
CREATE TABLE lesson_unlock (
  language    TEXT NOT NULL,
  layout      TEXT NOT NULL,
  unlocked    INTEGER NOT NULL,
  reached_ms  INTEGER NOT NULL
);
CREATE INDEX session_by_language ON session(language, layout);
)",
};

std::string Errno(int error) { return std::strerror(error); }

// What is wrong with the version for this program, or empty.
std::string VersionProblem(SqliteDatabase& db) {
  // One statement, one read: another session may migrate the file in between two.
  SqliteStatement read = db.Prepare(
      "SELECT (SELECT user_version FROM pragma_user_version),"
      " (SELECT count(*) FROM sqlite_master)");
  if (!read.Step()) throw SqliteError("no schema version", SQLITE_ERROR);
  const std::int64_t version = read.Integer(0);
  const std::int64_t tables = read.Integer(1);
  if (version > kHistorySchemaVersion) {
    return "made by a newer version of Tapir (schema " + std::to_string(version) +
           "; this one knows " + std::to_string(kHistorySchemaVersion) + "), left untouched";
  }
  if (version == 0 && tables > 0) {
    return "not a practice history (it holds other tables), left untouched";
  }
  return {};
}

std::string QuickCheck(SqliteDatabase& db) {
  SqliteStatement check = db.Prepare("PRAGMA quick_check(1)");
  if (!check.Step()) return "fails the integrity check";
  const std::string result = check.Text(0);
  return result == "ok" ? std::string() : "fails the integrity check (" + result + ")";
}

bool SwitchToWal(SqliteDatabase& db, int busy_timeout_ms) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
  for (;;) {
    try {
      SqliteStatement journal = db.Prepare("PRAGMA journal_mode = WAL");
      if (journal.Step() && journal.Text(0) == "wal") return true;
    } catch (const SqliteError& error) {
      if ((error.code() & 0xFF) != SQLITE_BUSY && (error.code() & 0xFF) != SQLITE_LOCKED) throw;
    }
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Makes the folders of `path` that are missing, each 0700; the reason when one cannot be made.
std::string MakeFolders(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  const std::string folder = path.substr(0, slash);
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode) ? std::string() : folder + " is not a folder";
  }
  if (errno != ENOENT) return folder + ": " + Errno(errno);
  if (std::string error = MakeFolders(folder); !error.empty()) return error;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot make " + folder + ": " + Errno(errno);
  }
  return {};
}

// Makes sure a regular file is there to open (a new one 0600), without ever opening one that
// is not: a FIFO would block, a device is no database.
std::string PrepareFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    if (::access(path.c_str(), W_OK) != 0) return "cannot be written: " + Errno(errno);
    return {};
  }
  if (errno != ENOENT) return Errno(errno);
  if (std::string error = MakeFolders(path); !error.empty()) return error;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EEXIST) return "cannot be made: " + Errno(errno);
  if (fd >= 0) ::close(fd);
  return {};
}

}  // namespace

int HistorySchemaVersion(SqliteDatabase& db) {
  return static_cast<int>(db.QueryInteger("PRAGMA user_version"));
}

void MigrateHistory(SqliteDatabase& db) {
  db.Execute("BEGIN IMMEDIATE");
  try {
    // Read again inside the transaction: another session may have migrated meanwhile.
    const int version = HistorySchemaVersion(db);
    if (version < kHistorySchemaVersion) {
      for (int step = version; step < kHistorySchemaVersion; ++step) {
        db.Execute(kMigrations[static_cast<std::size_t>(step)]);
      }
      // A pragma takes no parameter; the number is this program's own constant.
      db.Execute(("PRAGMA user_version = " + std::to_string(kHistorySchemaVersion)).c_str());
    }
    db.Execute("COMMIT");
  } catch (...) {
    db.Api().Exec(db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

OpenedHistory OpenHistoryForReading(const std::string& path) {
  OpenedHistory opened;
  try {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {nullptr, Errno(errno)};
    if (!S_ISREG(status.st_mode)) return {nullptr, "not a regular file"};
    // The report reads on one thread: no mutexes.
    opened.Database =
        std::make_unique<SqliteDatabase>(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    opened.Database->SetBusyTimeout(2000);
    if (std::string problem = VersionProblem(*opened.Database); !problem.empty()) {
      return {nullptr, problem};
    }
    const int version = HistorySchemaVersion(*opened.Database);
    // Every version since the first keeps the sessions and lines as the first did, so a
    // history of an earlier version is read as it is: reading never migrates.
    if (version == 0) return {nullptr, "holds no practice history yet"};
  } catch (const SqliteError& error) {
    return {nullptr, error.what()};
  }
  return opened;
}

OpenedHistory OpenHistoryForWriting(const std::string& path, int busy_timeout_ms) {
  if (std::string error = PrepareFile(path); !error.empty()) return {nullptr, error};
  OpenedHistory opened;
  try {
    opened.Database = std::make_unique<SqliteDatabase>(path, SQLITE_OPEN_READWRITE);
    SqliteDatabase& db = *opened.Database;
    db.SetBusyTimeout(busy_timeout_ms);
    // Nothing is written before the file is known to be a history this program may change.
    if (std::string problem = VersionProblem(db); !problem.empty()) return {nullptr, problem};
    if (std::string problem = QuickCheck(db); !problem.empty()) return {nullptr, problem};
    // The switch needs the file to itself: while another session opens it at the same moment
    // it may be refused at once, whatever the busy timeout, so it is tried again meanwhile.
    if (!SwitchToWal(db, busy_timeout_ms)) return {nullptr, "cannot be put into WAL mode"};
    db.Execute("PRAGMA synchronous = NORMAL");
    MigrateHistory(db);
    if (std::string problem = VersionProblem(db); !problem.empty()) return {nullptr, problem};
  } catch (const SqliteError& error) {
    return {nullptr, error.what()};
  }
  return opened;
}

}  // namespace tapir::platform
