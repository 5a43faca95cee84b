// A lesson driven through an in-memory history: where it starts, what it drills, when it unlocks,
// what it keeps.
#include "lesson/lesson.hpp"

#include <gtest/gtest.h>

#include "support/fake_lesson_history.hpp"

namespace tapir::lesson {
namespace {

// Letters a to h at positions 1 to 8, the first lesson a to f.
LessonPlan Plan() {
  LessonPlan plan;
  for (std::uint8_t x = 1; x <= 8; ++x) {
    plan.letters.push_back({.position = x, .letter = static_cast<std::uint8_t>('a' + x - 1)});
  }
  plan.first_lesson = 6;
  return plan;
}

const LessonKey kKey{"eng", "qwerty"};
const std::pair<std::string, std::string> kKeyPair{"eng", "qwerty"};
constexpr LetterOccurrence kGood{300000, false};
constexpr LetterOccurrence kSlow{500000, false};

void TypeEach(Lesson& lesson, std::string_view letters, int times, LetterOccurrence occurrence) {
  for (int i = 0; i < times; ++i) {
    for (const char c : letters) lesson.Record(static_cast<std::uint8_t>(c), occurrence);
  }
}

TEST(LessonTest, StartsAtTheFirstLessonOrWhereTheHistoryLeftIt) {
  fakes::MemoryLessonHistory history;
  EXPECT_EQ(Lesson(Plan(), {}, platform::kCodePage437, history, kKey).Unlocked(), 6u);
  history.progress[kKeyPair] = {.unlocked = 7, .beat_period = 12, .good_lines = 2};
  const Lesson resumed(Plan(), {}, platform::kCodePage437, history, kKey);
  EXPECT_EQ(resumed.Unlocked(), 7u);
  EXPECT_EQ(resumed.Progress().beat_period, 12);
  // Another layout's progress is its own; a stored count beyond the plan is cut to it.
  EXPECT_EQ(Lesson(Plan(), {}, platform::kCodePage437, history, {"eng", "dvorak"}).Unlocked(), 6u);
  history.progress[kKeyPair].unlocked = 99;
  EXPECT_EQ(Lesson(Plan(), {}, platform::kCodePage437, history, kKey).Unlocked(), 8u);
}

TEST(LessonTest, LinesHoldTheUnlockedLettersAndDrillTheNewest) {
  fakes::MemoryLessonHistory history;
  history.progress[kKeyPair] = {.unlocked = 7};
  history.occurrences[U'a'] = std::vector<LetterOccurrence>(20, kGood);
  const Lesson lesson(Plan(), {}, platform::kCodePage437, history, kKey);
  const langdata::LetterSet set = lesson.Letters();
  for (unsigned x = 0; x <= 8; ++x) EXPECT_EQ(set.Contains(x), x <= 7) << x;
  langdata::ErrorTally tally{};
  tally[2] = 1;  // b was missed in the line before
  lesson.Drill(tally);
  // a is mastered from the history; b to f are not yet; g is the newest.
  const langdata::ErrorTally expected{0, 0, 2, 1, 1, 1, 1, 1, 0};
  EXPECT_EQ(tally, expected);
}

TEST(LessonTest, TheNextLetterUnlocksOnceEveryUnlockedOneIsMastered) {
  fakes::MemoryLessonHistory history;
  Lesson lesson(Plan(), {}, platform::kCodePage437, history, kKey);
  TypeEach(lesson, "abcdef", 19, kGood);
  TypeEach(lesson, "gh", 30, kGood);  // locked letters' keys count for later
  EXPECT_FALSE(lesson.AfterLine({}, std::nullopt).unlocked);
  TypeEach(lesson, "abcde", 1, kGood);
  lesson.Record('f', kSlow);  // f's mean: 19 x 300 + 500 over 20 = 310 ms
  EXPECT_TRUE(lesson.AfterLine({}, std::nullopt).unlocked);
  EXPECT_EQ(lesson.Unlocked(), 7u);
  EXPECT_EQ(history.saves, 0);  // kept when the trainer says so
  lesson.KeepProgress();
  EXPECT_EQ(history.progress[kKeyPair].unlocked, 7u);
  // g has its 20 good keys already: h follows after the next line, then nothing more.
  EXPECT_TRUE(lesson.AfterLine({}, std::nullopt).unlocked);
  TypeEach(lesson, "h", 20, kGood);
  EXPECT_FALSE(lesson.AfterLine({}, std::nullopt).unlocked);
  EXPECT_EQ(lesson.Unlocked(), 8u);
}

TEST(LessonTest, ErrorsAndSlowKeysKeepTheLetterLocked) {
  // a's last 20: two missed (10 %), or a mean of 401 ms.
  const std::vector<LetterOccurrence> cases[] = {
      {LetterOccurrence{300000, true}, LetterOccurrence{300000, true}},
      {LetterOccurrence{420000, false}},
  };
  for (const std::vector<LetterOccurrence>& last : cases) {
    fakes::MemoryLessonHistory history;
    Lesson lesson(Plan(), {}, platform::kCodePage437, history, kKey);
    TypeEach(lesson, "abcdef", 20, kGood);
    TypeEach(lesson, "a", static_cast<int>(20 - last.size()), {400000, false});
    for (const LetterOccurrence& occurrence : last) lesson.Record('a', occurrence);
    EXPECT_FALSE(lesson.MasteryOf('a')->mastered);
    EXPECT_FALSE(lesson.AfterLine({}, std::nullopt).unlocked);
    EXPECT_EQ(lesson.Unlocked(), 6u);
  }
}

TEST(LessonTest, TheLadderMovesTheTempoWithinTheMetronomesRange) {
  fakes::MemoryLessonHistory history;
  LessonSettings settings;
  settings.ladder_lines = 1;
  Lesson lesson(Plan(), settings, platform::kCodePage437, history, kKey);
  EXPECT_EQ(lesson.AfterLine({.error_percent = 0, .unevenness = std::nullopt}, 18).tempo,
            LadderMove::kFaster);
  EXPECT_EQ(lesson.Progress().beat_period, 17);
  EXPECT_EQ(lesson.AfterLine({.error_percent = 50, .unevenness = std::nullopt}, 17).tempo,
            LadderMove::kSlower);
  EXPECT_EQ(lesson.Progress().beat_period, 18);
  // At the fastest tempo there is no step up; with the metronome off, no step at all.
  EXPECT_EQ(lesson.AfterLine({.error_percent = 0, .unevenness = std::nullopt}, 3).tempo,
            LadderMove::kStay);
  EXPECT_EQ(lesson.Progress().beat_period, 3);
  EXPECT_EQ(lesson.AfterLine({.error_percent = 50, .unevenness = std::nullopt}, std::nullopt).tempo,
            LadderMove::kStay);
  lesson.KeepProgress();
  EXPECT_EQ(history.progress[kKeyPair].beat_period, 3);
}

TEST(LessonTest, StatusRowsNameLettersTargetAndTheNewestLettersProgress) {
  fakes::MemoryLessonHistory history;
  Lesson lesson(Plan(), {}, platform::kCodePage437, history, kKey);
  TypeEach(lesson, "f", 10, kGood);
  lesson.Record('f', {300000, true});
  EXPECT_EQ(std::string(lesson.LettersRow().view()), " Lesson 6/8: abcdef  next g");
  EXPECT_EQ(std::string(lesson.LettersRow(17).view()),
            " Lesson 6/8: abcdef  next g  | beat 17 ticks, 0/3 good lines");
  EXPECT_EQ(std::string(lesson.ProgressRow().view()),
            " Target 150/min (400 ms a key), at most 5 % missed | f: 11/20, 300 ms, 9 %");
}

}  // namespace
}  // namespace tapir::lesson
