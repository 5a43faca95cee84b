#include "stats/panel.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace tapir::stats {

namespace {

// Shown in place of a figure that has no value (a mean of zero) or no 32-bit integer form.
constexpr std::string_view kNoValue = "---";
// Trailers that cover what a longer earlier text left at the ends of the lines.
constexpr std::string_view kSpeedTrailer = "      ";
constexpr std::string_view kRhythmTrailer = "%      ";
constexpr std::string_view kErrorsTrailer = "     ";

// Rounds to the nearest integer, an exact half to the even one, and writes it in decimal.
std::string RoundedText(long double value) {
  const long double rounded = std::nearbyint(value);
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    return std::string(kNoValue);
  }
  return std::to_string(static_cast<std::int32_t>(rounded));
}

}  // namespace

void ShowPanel(std::uint8_t column, std::uint8_t row, const IntervalStats& stats,
               std::uint16_t line_errors, const langdata::LanguageTexts& texts,
               const langdata::ColorSettings& colors, platform::Console& console) {
  const int saved_column = console.CursorColumn();
  const int saved_row = console.CursorRow();
  console.SetAttribute(colors.PanelColor);
  console.GotoXY(column, row);

  const long double mean = StatsMean(stats).ToExtended();
  const long double deviation = StatsDeviation(stats).ToExtended();

  std::string speed(kNoValue);
  std::string rhythm(kNoValue);
  if (mean != 0.0L) {
    const long double per_minute = 60.0L / mean;
    speed = RoundedText(per_minute);
    const long double scaled = deviation * 100.0L;
    const long double percent = scaled / mean;
    rhythm = RoundedText(percent);
  }

  console.Write(texts.SpeedLabel);
  console.Write(' ');
  console.Write(speed);
  console.Write(' ');
  console.Write(texts.SpeedUnit);
  console.Write(kSpeedTrailer);
  console.WriteLine();

  console.GotoXY(column, console.CursorRow());
  console.Write(texts.RhythmLabel);
  console.Write(' ');
  console.Write(rhythm);
  console.Write(kRhythmTrailer);
  console.WriteLine();

  console.GotoXY(column, console.CursorRow());
  console.Write(texts.ErrorsLabel);
  console.Write(' ');
  console.Write(std::to_string(line_errors));
  console.Write(kErrorsTrailer);
  console.WriteLine();

  console.GotoXY(saved_column, saved_row);
}

}  // namespace tapir::stats
