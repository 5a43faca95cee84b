#pragma once

#include <optional>

#include "lesson/lesson_settings.hpp"

namespace tapir::lesson {

// A finished line as the tempo ladder judges it.
struct LadderLine {
  double error_percent = 0;          // wrong keys per 100 keys typed
  std::optional<double> unevenness;  // the panel's rhythm figure, when it shows one
};

enum class LadderMove { kStay, kFaster, kSlower };

// The metronome's ladder in a lesson: one step faster after settings.ladder_lines good lines in
// a row at the current tempo (errors, and with a rhythm limit the unevenness, at most their
// limits), one step slower after a line far over them (errors above twice their limit and 5
// points more than it, or unevenness above twice its limit). Any other line breaks the run.
class TempoLadder {
 public:
  LadderMove AfterLine(const LadderLine& line, const LessonSettings& settings);
  // Good lines in a row at this tempo.
  int GoodLines() const { return good_lines_; }
  void Restart(int good_lines = 0) { good_lines_ = good_lines; }

 private:
  int good_lines_ = 0;
};

}  // namespace tapir::lesson
