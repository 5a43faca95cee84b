#pragma once

#include "platform/lesson_history.hpp"
#include "platform/ports.hpp"
#include "platform/sqlite/sqlite_history_store.hpp"

namespace tapir::platform {

// Lines read back for a lesson's occurrences, newest first, at most.
inline constexpr int kLessonLinesRead = 5000;

// The lessons' progress in the practice history's database (its lesson tables), and the
// letters' occurrences read back from the keys of its lines. Writes go through the store's
// transactions: a failure stops the recording as the store's own do; reads that fail give
// nothing, and the lesson starts from what this session types.
class SqliteLessonHistory : public LessonHistory {
 public:
  SqliteLessonHistory(SqliteHistoryStore& store, const HistoryClock& clock)
      : store_(store), clock_(clock) {}

  // Reads the last kLessonLinesRead lines of the language and layout since the lessons' start,
  // newest first, until every letter has `count` occurrences.
  std::vector<std::vector<LetterOccurrence>> LastOccurrences(const LessonKey& key,
                                                             std::span<const char32_t> letters,
                                                             std::size_t count) override;
  std::optional<LessonProgress> LoadProgress(const LessonKey& key) override;
  // Keeps the progress, and the moment a letter more was unlocked.
  void SaveProgress(const LessonKey& key, const LessonProgress& progress) override;
  void ResetProgress(const LessonKey& key) override;

 private:
  SqliteHistoryStore& store_;
  const HistoryClock& clock_;
};

}  // namespace tapir::platform
