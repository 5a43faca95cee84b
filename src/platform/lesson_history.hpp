#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tapir::platform {

// One time a letter was awaited in a line: how long the right key took (none for a key whose
// wait is not timed, the first of a line) and whether a wrong key came first.
struct LetterOccurrence {
  std::optional<std::uint32_t> wait_microseconds;
  bool missed = false;
  bool operator==(const LetterOccurrence&) const = default;
};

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

// What the lessons read from and keep in the practice history. Failures are the store's to tell;
// here a progress that cannot be read is none, and one that cannot be kept is dropped.
class LessonHistory {
 public:
  virtual ~LessonHistory() = default;
  // Each letter's last `count` occurrences (at most), oldest first, in the lines recorded in
  // that language and layout since its lessons last started over.
  virtual std::vector<std::vector<LetterOccurrence>> LastOccurrences(
      const LessonKey& key, std::span<const char32_t> letters, std::size_t count) = 0;
  virtual std::optional<LessonProgress> LoadProgress(const LessonKey& key) = 0;
  virtual void SaveProgress(const LessonKey& key, const LessonProgress& progress) = 0;
  // Starts the lessons over: no progress, and no occurrence before now counts any more.
  virtual void ResetProgress(const LessonKey& key) = 0;
};

// Lessons without a history: nothing before the session, nothing kept after it.
class NoLessonHistory final : public LessonHistory {
 public:
  std::vector<std::vector<LetterOccurrence>> LastOccurrences(const LessonKey&,
                                                             std::span<const char32_t> letters,
                                                             std::size_t) override {
    return std::vector<std::vector<LetterOccurrence>>(letters.size());
  }
  std::optional<LessonProgress> LoadProgress(const LessonKey&) override { return std::nullopt; }
  void SaveProgress(const LessonKey&, const LessonProgress&) override {}
  void ResetProgress(const LessonKey&) override {}
};

}  // namespace tapir::platform
