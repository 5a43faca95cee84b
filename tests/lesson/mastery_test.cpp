// Mastery over a letter's last occurrences, the unlock rule and the tempo ladder, at their edges.
#include "lesson/mastery.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "lesson/ladder.hpp"
#include "lesson/lesson_settings.hpp"

namespace tapir::lesson {
namespace {

// Builds a history whose every occurrence has the same wait. The misses go on the first `missed`
// entries, so `missed` must not exceed `count`; a missed entry keeps its wait.
std::vector<LetterOccurrence> Occurrences(int count, std::uint32_t microseconds, int missed) {
  std::vector<LetterOccurrence> all(static_cast<std::size_t>(count),
                                    LetterOccurrence{microseconds, false});
  for (int i = 0; i < missed; ++i) all[static_cast<std::size_t>(i)].missed = true;
  return all;
}

// Each row sits on or just past one edge while its other values pass, so a failure names the rule
// that moved. The count is a minimum, the time and error limits are inclusive: 60,000 ms / 150 is
// 400 ms and passes, 400.001 ms does not; 1 miss in 20 is 5 % and passes, 2 are 10 % and do not.
TEST(MasteryTest, AtTheEdgesOfCountTimeAndErrors) {
  // Defaults: 20 occurrences, 150/min (400 ms a key), 5 % missed.
  const LessonSettings settings;
  struct Case {
    const char* what;
    std::vector<LetterOccurrence> occurrences;
    bool mastered;
  };
  std::vector<LetterOccurrence> old_misses = Occurrences(20, 400000, 0);
  // Put at the front because the history runs from oldest to newest. Counted in, the five would
  // give 5 of 25 missed, 20 %, and a mean of 500 ms, failing both limits; the last 20 alone are
  // clean.
  old_misses.insert(old_misses.begin(), 5, LetterOccurrence{900000, true});
  // Enough occurrences and no misses, yet without a single wait there is no mean to hold against
  // the target, so the letter is not mastered.
  std::vector<LetterOccurrence> untimed(20, LetterOccurrence{std::nullopt, false});
  std::vector<LetterOccurrence> first_untimed = Occurrences(20, 400000, 0);
  first_untimed[0].wait_microseconds.reset();
  const Case cases[] = {
      {"20 at the target", Occurrences(20, 400000, 0), true},
      {"19 are too few", Occurrences(19, 100000, 0), false},
      {"1 us over the target", Occurrences(20, 400001, 0), false},
      {"one miss in 20 is 5 %", Occurrences(20, 300000, 1), true},
      {"two misses", Occurrences(20, 300000, 2), false},
      {"only the last 20 count", old_misses, true},
      {"no wait timed", untimed, false},
      {"an untimed one is left out of the mean", first_untimed, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeasureMastery(c.occurrences, settings).mastered, c.mastered) << c.what;
  }
  // Checks the figures behind the verdict too: 2 of 20 is 10 %, and 300,000 us comes out as 300
  // ms.
  const Mastery two = MeasureMastery(Occurrences(20, 300000, 2), settings);
  EXPECT_EQ(two.occurrences, 20u);
  EXPECT_DOUBLE_EQ(two.error_percent, 10);
  EXPECT_DOUBLE_EQ(two.mean_milliseconds, 300);
}

TEST(MasteryTest, SettingsMoveTheEdges) {
  LessonSettings settings;
  settings.target_cpm = 200;  // 300 ms
  // With no errors allowed, a single miss in 25, 4 %, is enough to refuse mastery. That row below
  // uses 200 ms, well under the target, so that only the miss can decide it.
  settings.error_limit = 0;
  settings.occurrences = 25;
  EXPECT_FALSE(MeasureMastery(Occurrences(25, 300001, 0), settings).mastered);
  EXPECT_TRUE(MeasureMastery(Occurrences(25, 300000, 0), settings).mastered);
  EXPECT_FALSE(MeasureMastery(Occurrences(24, 300000, 0), settings).mastered);
  EXPECT_FALSE(MeasureMastery(Occurrences(25, 200000, 1), settings).mastered);
}

TEST(UnlockTest, EveryLetterMasteredAndTheRhythmWithinItsLimit) {
  const Mastery yes{.mastered = true};
  const Mastery no{.mastered = false};
  LessonSettings settings;
  const std::vector<Mastery> all{yes, yes, yes};
  const std::vector<Mastery> one_short{yes, no, yes};
  // The settings are still the defaults here: with no rhythm limit, a missing rhythm figure does
  // not hold the unlock back.
  EXPECT_TRUE(ShouldUnlock(all, std::nullopt, settings));
  // A perfect rhythm of 0 cannot make up for one letter that is not mastered.
  EXPECT_FALSE(ShouldUnlock(one_short, 0.0, settings));
  settings.rhythm_limit = 20;
  EXPECT_TRUE(ShouldUnlock(all, 20.0, settings));
  EXPECT_FALSE(ShouldUnlock(all, 20.5, settings));
  // Once a limit is set, an unmeasured rhythm counts as not meeting it, the opposite of the first
  // check.
  EXPECT_FALSE(ShouldUnlock(all, std::nullopt, settings));
}

TEST(TempoLadderTest, UpAfterGoodLinesDownAfterOneFarOver) {
  LessonSettings settings;  // 5 % errors, 3 lines
  settings.rhythm_limit = 20;
  TempoLadder ladder;
  // Both figures lie exactly on their limits, so this also proves that a line on the limit counts
  // as good.
  const LadderLine good{.error_percent = 5, .unevenness = 20};
  const LadderLine uneven{.error_percent = 0, .unevenness = 21};
  EXPECT_EQ(ladder.AfterLine(good, settings), LadderMove::kStay);
  EXPECT_EQ(ladder.AfterLine(good, settings), LadderMove::kStay);
  EXPECT_EQ(ladder.AfterLine(good, settings), LadderMove::kFaster);
  EXPECT_EQ(ladder.GoodLines(), 0);  // the count starts again at the new tempo
  // A line over the limits, not far, breaks the run without a step.
  EXPECT_EQ(ladder.AfterLine(good, settings), LadderMove::kStay);
  // 21 is over the limit of 20 but not over 40, so the tempo holds while the one good line before
  // it is forgotten.
  EXPECT_EQ(ladder.AfterLine(uneven, settings), LadderMove::kStay);
  EXPECT_EQ(ladder.GoodLines(), 0);
  struct Far {
    LadderLine line;
    LadderMove move;
  };
  // Far over: errors above both 2 x 5 and 5 + 5 per cent, or unevenness above 2 x 20.
  const Far cases[] = {
      {{.error_percent = 10, .unevenness = 0}, LadderMove::kStay},
      {{.error_percent = 10.5, .unevenness = 0}, LadderMove::kSlower},
      {{.error_percent = 0, .unevenness = 40}, LadderMove::kStay},
      {{.error_percent = 0, .unevenness = 41}, LadderMove::kSlower},
  };
  // The ladder is shared by the rows. None of them is a good line, so no run builds up from one
  // row to the next and their order does not matter.
  for (const Far& c : cases) {
    EXPECT_EQ(ladder.AfterLine(c.line, settings), c.move)
        << c.line.error_percent << " " << *c.line.unevenness;
  }
}

// With an error limit of 0, twice the limit is 0 as well, so the margin of 5 points alone decides
// what is far over: 5 % stays and 5.5 % steps down. One good line is enough to step up, and an
// unevenness of 99 is ignored.
TEST(TempoLadderTest, WithoutARhythmLimitOnlyErrorsCount) {
  LessonSettings settings;
  settings.ladder_lines = 1;
  settings.error_limit = 0;
  TempoLadder ladder;
  EXPECT_EQ(ladder.AfterLine({.error_percent = 0, .unevenness = 99}, settings),
            LadderMove::kFaster);
  EXPECT_EQ(ladder.AfterLine({.error_percent = 5, .unevenness = std::nullopt}, settings),
            LadderMove::kStay);
  EXPECT_EQ(ladder.AfterLine({.error_percent = 5.5, .unevenness = std::nullopt}, settings),
            LadderMove::kSlower);
}

// SetLessonSetting answers with the refusal, so an empty optional means the value was taken. The
// table covers values past a bound, a fraction where a whole number is wanted, "nan", empty text
// and an unknown key.
TEST(LessonSettingsTest, ValuesAndTheirRefusals) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {"learn-target-cpm", "200", true},   {"learn-target-cpm", "9", false},
      {"learn-target-cpm", "1001", false}, {"learn-target-cpm", "150.5", false},
      {"learn-error-limit", "2.5", true},  {"learn-error-limit", "-1", false},
      {"learn-error-limit", "nan", false}, {"learn-rhythm-limit", "off", true},
      {"learn-rhythm-limit", "30", true},  {"learn-rhythm-limit", "101", false},
      {"learn-occurrences", "19", false},  {"learn-occurrences", "40", true},
      {"learn-ladder-lines", "0", false},  {"learn-ladder-lines", "5", true},
      {"learn-target-cpm", "", false},     {"learn-speed", "1", false},
  };
  for (const Case& c : cases) {
    LessonSettings settings;
    // A refused value must leave the settings exactly as they were, with nothing half written.
    const LessonSettings before = settings;
    const std::optional<std::string> refusal = SetLessonSetting(settings, c.key, c.value);
    EXPECT_EQ(!refusal.has_value(), c.accepted) << c.key << " = " << c.value;
    if (refusal) {
      EXPECT_EQ(settings, before) << c.key;
    }
  }
  LessonSettings settings;
  ASSERT_FALSE(SetLessonSetting(settings, "learn-target-cpm", "200"));
  ASSERT_FALSE(SetLessonSetting(settings, "learn-error-limit", "2.5"));
  ASSERT_FALSE(SetLessonSetting(settings, "learn-rhythm-limit", "30"));
  EXPECT_EQ(settings.target_cpm, 200);
  EXPECT_DOUBLE_EQ(settings.error_limit, 2.5);
  EXPECT_EQ(settings.rhythm_limit, 30);
  // The limit holds 30 at this point, so the check below shows that "off" clears a value already
  // set.
  ASSERT_FALSE(SetLessonSetting(settings, "learn-rhythm-limit", "off"));
  EXPECT_FALSE(settings.rhythm_limit);
}

}  // namespace
}  // namespace tapir::lesson
