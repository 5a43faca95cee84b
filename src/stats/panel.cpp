#include "stats/panel.hpp"

#include <cstdint>
#include <optional>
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
std::string RoundedText(const Extended& value) {
  const std::optional<std::int32_t> rounded = value.RoundToInt32();
  return rounded ? std::to_string(*rounded) : std::string(kNoValue);
}

}  // namespace

void ShowPanel(std::uint8_t column, std::uint8_t row, const IntervalStats& stats,
               std::uint16_t line_errors, const langdata::LanguageTexts& texts,
               const langdata::ColorSettings& colors, platform::Console& console) {
  const int saved_column = console.CursorColumn();
  const int saved_row = console.CursorRow();
  console.SetAttribute(colors.PanelColor);
  console.GotoXY(column, row);

  const Extended mean = StatsMean(stats).ToExtended();
  const Extended deviation = StatsDeviation(stats).ToExtended();

  std::string speed(kNoValue);
  std::string rhythm(kNoValue);
  if (!mean.IsZero()) {
    speed = RoundedText(Extended(60) / mean);
    rhythm = RoundedText(deviation * Extended(100) / mean);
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
