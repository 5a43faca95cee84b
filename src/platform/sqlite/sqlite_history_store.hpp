#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/history.hpp"
#include "platform/sqlite/sqlite_database.hpp"

namespace tapir::platform {

// Per letter awaited over the language's last `lines` lines: its keys, and the wrong ones.
struct LetterKeys {
  std::int64_t Keys = 0;
  std::int64_t Wrong = 0;
};
std::map<char32_t, LetterKeys> LetterKeyCounts(SqliteDatabase& db, const std::string& language,
                                               int lines);
// The lines of the history the keyboard's heat map starts from.
inline constexpr int kHeatMapOverLines = 1000;

// How long a write waits for another session's transaction before it gives up.
inline constexpr int kHistoryBusyTimeoutMs = 2000;

// The practice history in its SQLite database. Opened when made; every call is one transaction
// begun with BEGIN IMMEDIATE and committed before it returns. The first failure is kept and
// ends the recording for the run; the trainer goes on.
class SqliteHistoryStore : public HistoryStore {
 public:
  SqliteHistoryStore(std::string path, int busy_timeout_ms = kHistoryBusyTimeoutMs);
  ~SqliteHistoryStore() override;

  bool BeginSession(const HistorySession& session) override;
  bool RecordLine(const HistoryLine& line) override;
  bool EndSession(HistoryTime end) override;

  // The first failure ("cannot be opened: ...", "a line could not be written: ..."), empty
  // while all went well.
  const std::string& Failure() const { return failure_; }
  std::uint32_t LinesRecorded() const { return lines_recorded_; }
  const std::string& Path() const { return path_; }
  // The history's weakest letters in the language (WeakestLetters); none when it cannot be read.
  std::vector<char32_t> WeakestLettersOf(const std::string& language);
  // LetterKeyCounts over kHeatMapOverLines lines; none when the history cannot be read.
  std::map<char32_t, LetterKeys> LetterKeyCountsOf(const std::string& language);

  // For the stores that share the database (the lessons'): one write in one BEGIN IMMEDIATE
  // transaction, as the store's own, a failure kept as theirs; and the database to read, none
  // once a failure has stopped the recording.
  bool WriteTransaction(const char* what, const std::function<void(SqliteDatabase&)>& write);
  SqliteDatabase* Readable() { return failure_.empty() ? db_.get() : nullptr; }

 private:
  // Runs `write` in one BEGIN IMMEDIATE transaction; a failure rolls it back and is kept.
  template <typename Write>
  bool Transaction(const char* what, Write write);

  std::string path_;
  std::unique_ptr<SqliteDatabase> db_;
  std::int64_t session_id_ = 0;
  std::uint32_t lines_recorded_ = 0;
  std::string failure_;
};

// The rule by which a session drills the weakest letters: over the language's last
// kWeakestOverLines lines, the letters awaited at least kWeakestLeastKeys times, by their share
// of wrong keys (highest first; more keys, then the lower code point, break a tie), at most
// kWeakestLetters of them, each with at least one wrong key.
inline constexpr int kWeakestOverLines = 100;
inline constexpr int kWeakestLeastKeys = 10;
inline constexpr int kWeakestLetters = 5;
std::vector<char32_t> WeakestLetters(SqliteDatabase& db, const std::string& language);

// The line told after the farewell screen when the recording failed, or empty: what happened,
// and whether the session was kept in part or not at all.
std::string HistoryFailureLine(const SqliteHistoryStore& store);

}  // namespace tapir::platform
