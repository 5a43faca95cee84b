#pragma once

#include <memory>
#include <string>

#include "platform/history_source.hpp"

namespace tapir::platform {

// The schema version of the practice history this program reads and writes.
inline constexpr int kHistoryReadVersion = 1;

// The practice history's database opened for reading only: never created, never written.
class SqliteHistoryReader final : public HistorySource {
 public:
  ~SqliteHistoryReader() override;
  SqliteHistoryReader(const SqliteHistoryReader&) = delete;
  SqliteHistoryReader& operator=(const SqliteHistoryReader&) = delete;

  // Opens the file and checks its schema version; nullptr with `error` set to one line naming
  // the file when it is no regular file, no Tapir history, or was written by a newer version,
  // and with `error` left empty when there is nothing at the path.
  static std::unique_ptr<SqliteHistoryReader> Open(const std::string& path, std::string& error);

  std::string Read(const HistoryQuery& query, HistoryVisitor& visitor) override;

 private:
  struct Database;
  explicit SqliteHistoryReader(std::unique_ptr<Database> database);
  std::unique_ptr<Database> database_;
};

}  // namespace tapir::platform
