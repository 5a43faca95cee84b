#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lesson/mastery.hpp"

namespace tapir::lesson {

// Whose lesson it is: progress is kept per language and keyboard layout.
struct LessonKey {
  std::string language;
  std::string layout;
  bool operator==(const LessonKey&) const = default;
};

// How far a lesson has come.
struct LessonProgress {
  std::size_t unlocked = 0;      // letters of the plan unlocked, the first lesson's included
  std::int16_t beat_period = 0;  // the ladder's tempo in ticks a beat; 0 when never set
  int good_lines = 0;            // good lines in a row at that tempo
  bool operator==(const LessonProgress&) const = default;
};

// What the lesson reads from and keeps in the practice history. Failures are the store's to tell;
// here a progress that cannot be read is none, and one that cannot be kept is dropped.
class LessonHistory {
 public:
  virtual ~LessonHistory() = default;
  // The letter's last `count` occurrences, oldest first, in the lines recorded in that language
  // and layout since its lessons last started over.
  virtual std::vector<LetterOccurrence> LastOccurrences(const LessonKey& key, char32_t letter,
                                                        std::size_t count) = 0;
  virtual std::optional<LessonProgress> LoadProgress(const LessonKey& key) = 0;
  virtual void SaveProgress(const LessonKey& key, const LessonProgress& progress) = 0;
  // Starts the lessons over: no progress, and no occurrence before now counts any more.
  virtual void ResetProgress(const LessonKey& key) = 0;
};

// A lesson without a history: nothing before the session, nothing kept after it.
class NoLessonHistory final : public LessonHistory {
 public:
  std::vector<LetterOccurrence> LastOccurrences(const LessonKey&, char32_t, std::size_t) override {
    return {};
  }
  std::optional<LessonProgress> LoadProgress(const LessonKey&) override { return std::nullopt; }
  void SaveProgress(const LessonKey&, const LessonProgress&) override {}
  void ResetProgress(const LessonKey&) override {}
};

}  // namespace tapir::lesson
