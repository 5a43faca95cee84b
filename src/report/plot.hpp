#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/report.hpp"

namespace tapir::report {

// A bar chart of the values, one column each (two per character in braille), `height` rows with
// the top's value and 0 labelled, the first and last labels under the axis. A missing value is an
// empty column. Every line fits `width` columns.
std::vector<std::string> BarChart(const std::vector<std::optional<double>>& values,
                                  const std::vector<std::string>& labels, int height, int width,
                                  PlotStyle style);

// One row of bars, one character a value, each from 0 to `top`.
std::string Sparkline(const std::vector<std::optional<double>>& values, double top,
                      PlotStyle style);

// A horizontal bar `fraction` (0 to 1) of `width` characters long.
std::string HorizontalBar(double fraction, int width, PlotStyle style);

// The columns a UTF-8 text takes: one for each character.
std::size_t Columns(const std::string& text);

}  // namespace tapir::report
