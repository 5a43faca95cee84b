/*
 * Judges from a letter's latest occurrences whether it is mastered, and from such results whether
 * the next letter may be unlocked. ShouldUnlock relies on the mastered flag that MeasureMastery
 * sets, and both take their limits from LessonSettings.
 */
#include "lesson/mastery.hpp"

#include <algorithm>

namespace tapir::lesson {

double TargetMilliseconds(const LessonSettings& settings) { return 60000.0 / settings.target_cpm; }

Mastery MeasureMastery(std::span<const LetterOccurrence> occurrences,
                       const LessonSettings& settings) {
  const auto wanted = static_cast<std::size_t>(settings.occurrences);
  // The min keeps last() within the span when the history is still short.
  const std::span<const LetterOccurrence> last =
      occurrences.last(std::min(wanted, occurrences.size()));
  Mastery mastery;
  mastery.occurrences = last.size();
  std::size_t timed = 0;
  std::size_t missed = 0;
  double total_milliseconds = 0;
  for (const LetterOccurrence& occurrence : last) {
    if (occurrence.missed) ++missed;
    if (occurrence.wait_microseconds) {
      ++timed;
      total_milliseconds += *occurrence.wait_microseconds / 1000.0;
    }
  }
  if (last.empty()) return mastery;
  mastery.mean_milliseconds = timed == 0 ? 0 : total_milliseconds / static_cast<double>(timed);
  // Misses count against all occurrences, time only against the timed ones: 1 miss in 20 is 5 per
  // cent, which still meets a limit of 5.
  mastery.error_percent = 100.0 * static_cast<double>(missed) / static_cast<double>(last.size());
  mastery.mastered = last.size() == wanted && timed > 0 &&
                     mastery.mean_milliseconds <= TargetMilliseconds(settings) &&
                     mastery.error_percent <= settings.error_limit;
  return mastery;
}

bool ShouldUnlock(std::span<const Mastery> unlocked, std::optional<double> line_unevenness,
                  const LessonSettings& settings) {
  if (!std::all_of(unlocked.begin(), unlocked.end(), [](const Mastery& m) { return m.mastered; })) {
    return false;
  }
  if (!settings.rhythm_limit) return true;
  // With a limit set, an unknown unevenness keeps the next letter locked.
  return line_unevenness && *line_unevenness <= *settings.rhythm_limit;
}

}  // namespace tapir::lesson
