/*
 * Turns the text of one setting into a checked value in LessonSettings. SetLessonSetting picks the
 * range and the kind of value by key; its two lambdas parse through WholeNumber or Number and
 * write their target only once the range check has passed, so a refused value leaves the settings
 * as they were. An empty result means success, a string the reason for refusal.
 */
#include "lesson/lesson_settings.hpp"

#include <charconv>
#include <cmath>

namespace tapir::lesson {

namespace {

// The whole text must be consumed, so "5%" gives nothing. from_chars also accepts "inf" and "nan";
// a NaN would slip through both range comparisons in SetLessonSetting, hence the isfinite test.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A number too large for int is reported as an error, not wrapped, and "150.0" is refused because
// parsing stops at the point.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Refusal(std::string_view value, std::string_view wanted) {
  return "'" + std::string(value) + "' is not " + std::string(wanted);
}

}  // namespace

bool IsLessonSettingKey(std::string_view key) {
  return key == kTargetCpmKey || key == kErrorLimitKey || key == kRhythmLimitKey ||
         key == kOccurrencesKey || key == kLadderLinesKey;
}

std::optional<std::string> SetLessonSetting(LessonSettings& settings, std::string_view key,
                                            std::string_view value) {
  const auto whole = [&](int low, int high, int& field) -> std::optional<std::string> {
    const std::optional<int> number = WholeNumber(value);
    if (!number || *number < low || *number > high) {
      return Refusal(value,
                     "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    field = *number;
    return std::nullopt;
  };
  const auto percent = [&](std::optional<double>& field,
                           bool may_be_off) -> std::optional<std::string> {
    if (may_be_off && value == "off") {
      field.reset();
      return std::nullopt;
    }
    const std::optional<double> number = Number(value);
    if (!number || *number < 0 || *number > 100) {
      return Refusal(value,
                     may_be_off ? "a per cent from 0 to 100, nor off" : "a per cent from 0 to 100");
    }
    field = *number;
    return std::nullopt;
  };
  if (key == kTargetCpmKey) return whole(10, 1000, settings.target_cpm);
  if (key == kOccurrencesKey) return whole(20, 1000, settings.occurrences);
  if (key == kLadderLinesKey) return whole(1, 100, settings.ladder_lines);
  if (key == kRhythmLimitKey) return percent(settings.rhythm_limit, true);
  if (key == kErrorLimitKey) {
    // error_limit has no off state, so the value goes through a local optional, which is always
    // filled when percent returns no refusal.
    std::optional<double> limit;
    if (auto refusal = percent(limit, false)) return refusal;
    settings.error_limit = *limit;
    return std::nullopt;
  }
  return "unknown setting " + std::string(key);
}

}  // namespace tapir::lesson
