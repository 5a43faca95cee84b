#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "langdata/alphabet.hpp"
#include "langdata/generator.hpp"
#include "lesson/ladder.hpp"
#include "lesson/lesson_history.hpp"
#include "lesson/lesson_settings.hpp"
#include "lesson/mastery.hpp"
#include "lesson/plan.hpp"
#include "platform/code_page.hpp"
#include "platform/short_string.hpp"

namespace tapir::lesson {

// A letter's key as the lesson shows it.
enum class KeyState {
  kLocked,
  kNewest,    // the letter unlocked last, being drilled
  kMastered,  // unlocked and mastered
  kMissed,    // unlocked, missed more often than the limit allows
  kLearning,  // unlocked, too few occurrences yet or too slow
};

// What a finished line did to the lesson.
struct LineOutcome {
  bool unlocked = false;  // the next letter of the plan was unlocked
  LadderMove tempo = LadderMove::kStay;
};

// A lesson's run: the letters unlocked, each planned letter's recent occurrences (its last ones
// from the history, then this session's), the ladder. Pure: the trainer feeds it the keys.
class Lesson {
 public:
  // Starts where the history's progress for the key ended, or at the first lesson.
  Lesson(LessonPlan plan, const LessonSettings& settings, const platform::CodePage& page,
         LessonHistory& history, LessonKey key);

  const LessonPlan& Plan() const { return plan_; }
  const LessonSettings& Settings() const { return settings_; }
  std::size_t Unlocked() const { return unlocked_; }
  // The letter unlocked last, the one drilled.
  const PlannedLetter& Newest() const { return plan_.letters[unlocked_ - 1]; }
  const LessonProgress& Progress() const { return progress_; }

  // The letters a line may hold: the unlocked ones.
  langdata::LetterSet Letters() const;
  // Weighs up the letters to drill in the tally as if missed once more: every unlocked letter
  // not yet mastered, so that the newest is drilled until it meets the target.
  void Drill(langdata::ErrorTally& tally) const;

  // One awaited letter of a line (a code page byte); others than the plan's are not counted.
  void Record(std::uint8_t letter, const LetterOccurrence& occurrence);
  // After a finished line: unlocks the next letter if every unlocked one is mastered and moves
  // the ladder when the metronome is on (its tempo in ticks a beat).
  LineOutcome AfterLine(const LadderLine& line, std::optional<std::int16_t> beat_period);
  // Keeps the progress in the history (after the line is on the screen and recorded).
  void KeepProgress();

  // Whether the letter byte is one of the plan's, and then whether unlocked.
  std::optional<bool> IsUnlocked(std::uint8_t letter) const;
  std::optional<Mastery> MasteryOf(std::uint8_t letter) const;
  // The key's state, for a letter of the plan.
  std::optional<KeyState> KeyStateOf(std::uint8_t letter) const;

  // The two status rows, in the code page's bytes, at most 80 characters each: the letters
  // unlocked (and, with the metronome on at that period, the ladder's run of good lines), then
  // the target and the newest letter's progress.
  ShortString LettersRow(std::optional<std::int16_t> beat_period = std::nullopt) const;
  ShortString ProgressRow() const;

 private:
  std::optional<std::size_t> IndexOf(std::uint8_t letter) const;
  Mastery MasteryAt(std::size_t index) const;

  LessonPlan plan_;
  LessonSettings settings_;
  LessonHistory& history_;
  LessonKey key_;
  std::size_t unlocked_ = 0;
  LessonProgress progress_;
  TempoLadder ladder_;
  std::vector<std::deque<LetterOccurrence>> recent_;  // per planned letter, oldest first
};

}  // namespace tapir::lesson
