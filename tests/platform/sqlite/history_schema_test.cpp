/*
 * Checks how a practice history is opened, for writing and for reading, against real SQLite files
 * in temporary folders. WriteHistory makes a valid database through the writing opener, and the
 * tests then reopen it, cut it short or put something else in its place. An opening that fails
 * must give an error text and no database, so Error is checked before Database is used. The last
 * test starts several processes on one new path, to see them race to create it.
 */
#include "platform/sqlite/history_schema.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tapir::platform {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
// sticky, so a stray special bit fails the comparison too. When stat fails, the zeroed status
// makes this return 0.
int Mode(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return static_cast<int>(status.st_mode & 07777);
}

// A database of this program's schema holding `lines` lines of one session.
void WriteHistory(const std::string& path, int lines) {
  OpenedHistory opened = OpenHistoryForWriting(path, 1000);
  ASSERT_EQ(opened.Error, "");
  SqliteDatabase& db = *opened.Database;
  // One transaction holds the session and its lines, so they are committed together instead of
  // once per insert.
  db.Execute("BEGIN IMMEDIATE");
  db.Execute("INSERT INTO session VALUES (1, 0, 60, NULL, NULL, 'eng', 'English', 'qwerty', '2')");
  SqliteStatement insert = db.Prepare(
      "INSERT INTO line (session_id, ended_ms, ended_offset, text, finished, characters, errors,"
      " speed, rhythm, seconds, ticks, metronome, tempo, keys)"
      " VALUES (1, ?, 60, ?, 1, 80, 0, NULL, NULL, 1.5, 27, 0, 18, ?)");
  // The sizes matter to the truncation test: 400 key bytes and 80 letters a line come to 192,000
  // bytes for 400 lines, well over the 100,000 it asks for.
  const std::vector<std::uint8_t> keys(400, 7);
  for (int i = 0; i < lines; ++i) {
    insert.Bind(1, std::int64_t{i}).Bind(2, std::string(80, 'a')).Bind(3, keys).Run();
  }
  db.Execute("COMMIT");
}

TEST(HistorySchemaTest, ANewDatabaseIsMadeInPrivateFoldersAtThisVersion) {
  support::TempDir dir;
  const std::string path = dir / "data/tapir/history.sqlite3";
  WriteHistory(path, 3);
  EXPECT_EQ(Mode(dir / "data"), 0700);
  EXPECT_EQ(Mode(dir / "data/tapir"), 0700);
  EXPECT_EQ(Mode(path), 0600);

  // Opened again, it keeps what it holds and is not migrated twice.
  OpenedHistory again = OpenHistoryForWriting(path, 1000);
  ASSERT_EQ(again.Error, "");
  EXPECT_EQ(again.Database->QueryInteger("SELECT count(*) FROM line"), 3);
  EXPECT_EQ(HistorySchemaVersion(*again.Database), kHistorySchemaVersion);
  SqliteStatement journal = again.Database->Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(journal.Step());
  EXPECT_EQ(journal.Text(0), "wal");

  OpenedHistory reading = OpenHistoryForReading(path);
  ASSERT_EQ(reading.Error, "");
  EXPECT_EQ(reading.Database->QueryInteger("SELECT count(*) FROM line"), 3);
  // Read-only means read-only.
  EXPECT_THROW(reading.Database->Execute("DELETE FROM line"), SqliteError);
}

TEST(HistorySchemaTest, AFileThatIsNoHistoryOfThisVersionIsLeftExactlyAsItWas) {
  support::TempDir fixtures;
  // A whole history, then cut short: its later pages are gone.
  WriteHistory(fixtures / "whole.sqlite3", 400);
  {
    SqliteDatabase db(fixtures / "whole.sqlite3", SQLITE_OPEN_READWRITE);
    // The checkpoint moves what the write-ahead log holds into the main file, and the next
    // statement takes the file out of WAL mode. The bytes read below are then complete by
    // themselves, and opening a copy calls for no -wal or -shm file beside it.
    db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    db.Execute("PRAGMA journal_mode = DELETE");
  }
  const std::string whole = fixtures.Read("whole.sqlite3");
  ASSERT_GT(whole.size(), 100000u);
  {
    SqliteDatabase db(fixtures / "newer.sqlite3", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Execute("CREATE TABLE future (x); PRAGMA user_version = 3");
  }
  {
    SqliteDatabase db(fixtures / "other.sqlite3", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // user_version stays at SQLite's default of 0 here, so it is the table that tells this file
    // from a new, empty database.
    db.Execute("CREATE TABLE notes (x); INSERT INTO notes VALUES ('mine')");
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // what the error begins with
  };
  // Cutting the file in half keeps its header, so it still passes for a database until its missing
  // pages are noticed; the two plain texts fail on the header itself.
  const Case kCases[] = {
      {"garbage", std::string(5000, 'x'), "file is not a database"},
      {"text", "history = on\n", "file is not a database"},
      {"truncated", whole.substr(0, whole.size() / 2), "database disk image is malformed"},
      {"newer", fixtures.Read("newer.sqlite3"),
       "made by a newer version of Tapir (schema 3; this one knows 2), left untouched"},
      {"other", fixtures.Read("other.sqlite3"),
       "not a practice history (it holds other tables), left untouched"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    dir.Write("history.sqlite3", c.bytes);
    const std::string path = dir / "history.sqlite3";
    for (bool writing : {true, false}) {
      const OpenedHistory opened =
          writing ? OpenHistoryForWriting(path, 100) : OpenHistoryForReading(path);
      EXPECT_EQ(opened.Database, nullptr);
      EXPECT_TRUE(opened.Error.starts_with(c.error)) << opened.Error;
    }
    EXPECT_EQ(dir.Read("history.sqlite3"), c.bytes);
    // A single entry means that neither attempt left a journal, log or copy beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(HistorySchemaTest, WhatIsNoFileIsNeverOpened) {
  support::TempDir dir;
  fs::create_directory(dir / "folder");
  // Opening a FIFO to read can wait for a writer without end, so an opener that tried it might
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  dir.Write("file", "");
  struct Case {
    std::string path;
    const char* error;
  };
  const Case kCases[] = {
      {dir / "folder", "not a regular file"},
      {dir / "fifo", "not a regular file"},
      {dir / "file/history.sqlite3", "Not a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(OpenHistoryForWriting(c.path, 100).Error, c.error);
    EXPECT_EQ(OpenHistoryForReading(c.path).Error, c.error);
  }
  // Reading makes nothing.
  EXPECT_EQ(OpenHistoryForReading(dir / "none.sqlite3").Error, "No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "none.sqlite3"));
}

TEST(HistorySchemaTest, SessionsOpeningANewDatabaseAtOnceAllGetIt) {
  for (int round = 0; round < 5; ++round) {
    support::TempDir dir;
    const std::string path = dir / "history.sqlite3";
    std::vector<pid_t> children;
    for (int i = 0; i < 6; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        const OpenedHistory opened = OpenHistoryForWriting(path, 2000);
        // A gtest failure in the child would not reach the parent, so the exit status is the
        // verdict. _exit skips destructors, which keeps the child from destroying its copy of
        // `dir` while its siblings still use the folder.
        if (!opened.Error.empty()) std::fprintf(stderr, "%s\n", opened.Error.c_str());
        ::_exit(opened.Error.empty() ? 0 : 1);
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    OpenedHistory opened = OpenHistoryForReading(path);
    ASSERT_EQ(opened.Error, "");
    EXPECT_EQ(
        opened.Database->QueryInteger("SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
        4);
  }
}

}  // namespace
}  // namespace tapir::platform
