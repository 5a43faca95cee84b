#pragma once

#include <cstdint>

#include "langdata/settings.hpp"
#include "platform/console.hpp"
#include "stats/interval_stats.hpp"

namespace tapir::stats {

// Draws speed, rhythm and errors on three rows from (column, row). The cursor is put back; the
// console's attribute is left at PanelColor.
void ShowPanel(std::uint8_t column, std::uint8_t row, const IntervalStats& stats,
               std::uint16_t line_errors, const langdata::LanguageTexts& texts,
               const langdata::ColorSettings& colors, platform::Console& console);

}  // namespace tapir::stats
