#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapir::lesson {

// What the lesson measures mastery and paces the metronome with.
struct LessonSettings {
  int target_cpm = 150;                // a letter's mean key time must be at most 60 s / target
  double error_limit = 5;              // per cent of a letter's occurrences missed, at most
  std::optional<double> rhythm_limit;  // the line's unevenness (per cent) must be at most this
  int occurrences = 20;                // a letter's last occurrences that mastery is measured over
  int ladder_lines = 3;                // good lines at one tempo before the metronome goes faster
  bool operator==(const LessonSettings&) const = default;
};

// The settings' keys as the settings file spells them.
inline constexpr std::string_view kTargetCpmKey = "learn-target-cpm";
inline constexpr std::string_view kErrorLimitKey = "learn-error-limit";
inline constexpr std::string_view kRhythmLimitKey = "learn-rhythm-limit";
inline constexpr std::string_view kOccurrencesKey = "learn-occurrences";
inline constexpr std::string_view kLadderLinesKey = "learn-ladder-lines";

// Whether the key is one of the lesson's.
bool IsLessonSettingKey(std::string_view key);

// Sets the key's value: learn-target-cpm a whole number 10 to 1000, learn-error-limit a number
// 0 to 100 (per cent), learn-rhythm-limit a number 0 to 100 or "off", learn-occurrences a whole
// number 20 to 1000, learn-ladder-lines a whole number 1 to 100. Returns the reason a value is
// refused ("'9' is not a whole number from 10 to 1000"; the settings unchanged), or nothing.
std::optional<std::string> SetLessonSetting(LessonSettings& settings, std::string_view key,
                                            std::string_view value);

}  // namespace tapir::lesson
