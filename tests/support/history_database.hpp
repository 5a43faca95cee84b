#pragma once

// Practice-history databases for the tests, made with SQLite from SQL text such as the fixture
// tests/report/fixture.sql on the tables of tests/platform/sqlite/fixtures/history_v1_schema.sql.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tapir::support {

// A fixture's SQL, by its path in the source tree.
inline std::string FixtureSql(const std::string& path) {
  const char* source_dir = std::getenv("TAPIR_SOURCE_DIR");
  std::ifstream in(std::string(source_dir ? source_dir : ".") + "/" + path);
  if (!in) ADD_FAILURE() << "no " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture's SQL from tests/report/.
inline std::string ReportFixtureSql(const std::string& name) {
  return FixtureSql("tests/report/" + name);
}

// The fixture's SQL: the tables of schema version 1 and a few sessions.
inline std::string HistoryFixtureSql() {
  return FixtureSql("tests/platform/sqlite/fixtures/history_v1_schema.sql") +
         ReportFixtureSql("fixture.sql");
}

// The same history at schema version 2 with the lessons of both its layouts, and one more day.
inline std::string LessonsFixtureSql() {
  return HistoryFixtureSql() + ReportFixtureSql("fixture_lessons.sql");
}

// Creates the database at `path` by running the SQL.
inline void MakeDatabase(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(status, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

}  // namespace tapir::support
