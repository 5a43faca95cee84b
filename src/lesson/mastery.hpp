#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lesson/lesson_settings.hpp"
#include "platform/lesson_history.hpp"

namespace tapir::lesson {

using platform::LetterOccurrence;

// A letter's figures over its last occurrences.
struct Mastery {
  std::size_t occurrences = 0;   // counted, at most the settings' number
  double mean_milliseconds = 0;  // over the timed ones; 0 when none is
  double error_percent = 0;
  bool mastered = false;
};

// The mean key time the target speed allows, in milliseconds: 60 s / characters a minute.
double TargetMilliseconds(const LessonSettings& settings);

// Measures the last settings.occurrences of the occurrences (oldest first). A letter is mastered
// when there are that many, some are timed, their mean time is at most the target's and the
// share missed at most the error limit (both edges included).
Mastery MeasureMastery(std::span<const LetterOccurrence> occurrences,
                       const LessonSettings& settings);

// Whether the next letter is unlocked after a line: every unlocked letter mastered and, with a
// rhythm limit, the line's unevenness known and at most the limit.
bool ShouldUnlock(std::span<const Mastery> unlocked, std::optional<double> line_unevenness,
                  const LessonSettings& settings);

}  // namespace tapir::lesson
