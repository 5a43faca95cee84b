/*
 * Serves lesson history from public maps that a test fills and inspects directly, while the
 * overriding methods read and change the same maps. Nothing here adds occurrences, so the test
 * supplies them, newest last.
 */
#pragma once

// An in-memory practice history for the lesson: occurrences by letter (of any key), progress by
// key, and a count of the saves and resets.

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lesson/lesson_history.hpp"

namespace tapir::fakes {

class MemoryLessonHistory : public lesson::LessonHistory {
 public:
  std::map<char32_t, std::vector<lesson::LetterOccurrence>> occurrences;
  std::map<std::pair<std::string, std::string>, lesson::LessonProgress> progress;
  int saves = 0;
  int resets = 0;

  std::vector<std::vector<lesson::LetterOccurrence>> LastOccurrences(
      const lesson::LessonKey&, std::span<const char32_t> letters, std::size_t count) override {
    std::vector<std::vector<lesson::LetterOccurrence>> last;
    for (const char32_t letter : letters) {
      // Indexing adds an empty list for an unseen letter, so the result keeps one list per
      // requested letter, in order.
      const std::vector<lesson::LetterOccurrence>& all = occurrences[letter];
      // With 5 stored and a count of 3, this starts at 2; the comparison keeps the unsigned
      // subtraction from wrapping when fewer are stored.
      const std::size_t from = all.size() > count ? all.size() - count : 0;
      last.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    }
    return last;
  }
  std::optional<lesson::LessonProgress> LoadProgress(const lesson::LessonKey& key) override {
    const auto found = progress.find({key.language, key.layout});
    if (found == progress.end()) return std::nullopt;
    return found->second;
  }
  void SaveProgress(const lesson::LessonKey& key, const lesson::LessonProgress& p) override {
    ++saves;
    progress[{key.language, key.layout}] = p;
  }
  void ResetProgress(const lesson::LessonKey& key) override {
    ++resets;
    progress.erase({key.language, key.layout});
    // Occurrences are not held by key, so resetting one key empties them for all, while other keys
    // keep their progress.
    occurrences.clear();
  }
};

}  // namespace tapir::fakes
