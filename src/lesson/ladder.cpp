/*
 * Judges a finished line against the lesson's limits and answers with a tempo step, keeping only
 * the run of good lines between calls.
 */
#include "lesson/ladder.hpp"

#include <algorithm>

namespace tapir::lesson {

LadderMove TempoLadder::AfterLine(const LadderLine& line, const LessonSettings& settings) {
  const double error_limit = settings.error_limit;
  // The larger bound counts: a limit of 3 gives max(6, 8) = 8, a limit of 10 gives max(20, 15) =
  // 20.
  const bool errors_far_over = line.error_percent > std::max(2 * error_limit, error_limit + 5);
  const bool rhythm_far_over =
      settings.rhythm_limit && line.unevenness && *line.unevenness > 2 * *settings.rhythm_limit;
  if (errors_far_over || rhythm_far_over) {
    good_lines_ = 0;
    return LadderMove::kSlower;
  }
  // With a rhythm limit set, a line without a figure is not good and breaks the run, but it never
  // slows the tempo.
  const bool rhythm_good =
      !settings.rhythm_limit || (line.unevenness && *line.unevenness <= *settings.rhythm_limit);
  if (line.error_percent > error_limit || !rhythm_good) {
    good_lines_ = 0;
    return LadderMove::kStay;
  }
  if (++good_lines_ >= settings.ladder_lines) {
    good_lines_ = 0;
    return LadderMove::kFaster;
  }
  return LadderMove::kStay;
}

}  // namespace tapir::lesson
