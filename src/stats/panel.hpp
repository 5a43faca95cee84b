#pragma once

#include <cstdint>

#include "langdata/settings.hpp"
#include "platform/console.hpp"
#include "stats/line_result.hpp"

namespace tapir::stats {

// Draws the line's speed, rhythm and errors on three rows from (column, row); a figure that has
// no value shows as "---". The cursor is put back; the console's attribute is left at PanelColor.
void ShowPanel(std::uint8_t column, std::uint8_t row, const LineResult& line,
               const langdata::LanguageTexts& texts, const langdata::ColorSettings& colors,
               platform::Console& console);

}  // namespace tapir::stats
