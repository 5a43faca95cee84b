#pragma once

#include <memory>
#include <string>

#include "platform/history_source.hpp"
#include "platform/sqlite/sqlite_database.hpp"

namespace tapir::platform {

// The practice history's database opened for reading only: never created, changed or migrated.
class SqliteHistoryReader final : public HistorySource {
 public:
  // Opens the file and checks that it is a practice history of this version; nullptr with
  // `error` set to one line naming the file when it is not, and with `error` left empty when
  // there is nothing at the path.
  static std::unique_ptr<SqliteHistoryReader> Open(const std::string& path, std::string& error);

  std::string Read(const HistoryQuery& query, HistoryVisitor& visitor) override;

 private:
  SqliteHistoryReader(std::unique_ptr<SqliteDatabase> database, std::string path)
      : database_(std::move(database)), path_(std::move(path)) {}
  std::unique_ptr<SqliteDatabase> database_;
  std::string path_;
};

}  // namespace tapir::platform
