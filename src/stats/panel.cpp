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

std::string FigureText(const std::optional<std::int32_t>& figure) {
  return figure ? std::to_string(*figure) : std::string(kNoValue);
}

}  // namespace

void ShowPanel(std::uint8_t column, std::uint8_t row, const LineResult& line,
               const langdata::LanguageTexts& texts, const langdata::ColorSettings& colors,
               platform::Console& console) {
  const int saved_column = console.CursorColumn();
  const int saved_row = console.CursorRow();
  console.SetAttribute(colors.PanelColor);
  console.GotoXY(column, row);

  console.Write(texts.SpeedLabel);
  console.Write(' ');
  console.Write(FigureText(LineSpeed(line)));
  console.Write(' ');
  console.Write(texts.SpeedUnit);
  console.Write(kSpeedTrailer);
  console.WriteLine();

  console.GotoXY(column, console.CursorRow());
  console.Write(texts.RhythmLabel);
  console.Write(' ');
  console.Write(FigureText(LineUnevenness(line)));
  console.Write(kRhythmTrailer);
  console.WriteLine();

  console.GotoXY(column, console.CursorRow());
  console.Write(texts.ErrorsLabel);
  console.Write(' ');
  console.Write(std::to_string(LineErrors(line)));
  console.Write(kErrorsTrailer);
  console.WriteLine();

  console.GotoXY(saved_column, saved_row);
}

}  // namespace tapir::stats
