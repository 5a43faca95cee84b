/*
 * Draws charts as lines of text in block characters, braille or ASCII. Fill is shared by the bar
 * chart and the sparkline: it turns a value into a number of small steps within one character row.
 * BarChart picks a round top for its scale with NiceTop, while Sparkline is given its top by the
 * caller so that several can share one scale. A missing value leaves a blank, and values outside
 * the scale are clamped to it.
 */
#include "report/plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/utf8.hpp"

namespace tapir::report {
namespace {

// Indexed by the eighths filled, 0 to 8.
constexpr const char* kEighths[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
// There is no full block here, because HorizontalBar writes whole cells itself and indexes this
// with a remainder of 0 to 7.
constexpr const char* kHorizontalEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};

// The top of the scale: the largest value rounded up to a round step times a power of ten.
double NiceTop(double largest) {
  // A logarithm needs a positive value, and a top of 1 keeps Fill from dividing by 0 when all
  // values are 0.
  if (largest <= 0) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(largest)));
  // For 230 the power is 100; 100, 150 and 200 are too small, so the top is 250.
  for (const double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
    if (largest <= step * power) return step * power;
  }
  return 10 * power;
}

std::string Number(double value) {
  char text[32];
  if (value >= 10 || value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.1f", value);
  }
  return text;
}

// How many of `levels` steps of one cell a value fills in the row `row` (0 = the bottom one).
int Fill(double value, double top, int height, int levels, int row) {
  // The height is rounded once for the whole column, then each row takes its share. A value of 30
  // with top 50, height 4 and 8 levels gives 19 steps: rows 0 and 1 get 8, row 2 gets 3 and row 3
  // none.
  const int total = static_cast<int>(std::lround(std::clamp(value / top, 0.0, 1.0) * height * levels));
  return std::clamp(total - row * levels, 0, levels);
}

std::string Braille(int left_dots, int right_dots) {
  // Dots from the bottom: left 7, 3, 2, 1; right 8, 6, 5, 4.
  constexpr int kLeft[] = {0x40, 0x04, 0x02, 0x01};
  constexpr int kRight[] = {0x80, 0x20, 0x10, 0x08};
  int bits = 0;
  for (int i = 0; i < left_dots; ++i) bits |= kLeft[i];
  for (int i = 0; i < right_dots; ++i) bits |= kRight[i];
  std::string out;
  // Two dots on the left and one on the right give 0x40 | 0x04 | 0x80 = 0xC4, the character
  // U+28C4.
  platform::AppendUtf8(out, static_cast<char32_t>(0x2800 + bits));
  return out;
}

std::string Cell(const std::optional<double>& value, double top, int height, int row,
                 PlotStyle style) {
  if (!value) return " ";
  if (style == PlotStyle::kAscii) {
    // ASCII has two steps a cell: a dot for half and a hash for full.
    const int fill = Fill(*value, top, height, 2, row);
    return fill == 2 ? "#" : fill == 1 ? "." : " ";
  }
  return kEighths[Fill(*value, top, height, 8, row)];
}

}  // namespace

std::size_t Columns(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::vector<std::string> BarChart(const std::vector<std::optional<double>>& all_values,
                                  const std::vector<std::string>& all_labels, int height,
                                  int width, PlotStyle style) {
  constexpr int kAxis = 8;  // the label's column, then the axis
  const int per_cell = style == PlotStyle::kBraille ? 2 : 1;
  // A width of 80 has room for 72 values, or 144 in braille. The width must be at least 8, since
  // the difference is made unsigned.
  const std::size_t room = static_cast<std::size_t>((width - kAxis) * per_cell);
  // The latest values when there are more than the width holds.
  const std::size_t skip = all_values.size() > room ? all_values.size() - room : 0;
  const std::vector<std::optional<double>> values(all_values.begin() + static_cast<std::ptrdiff_t>(skip),
                                                  all_values.end());
  // Labels are skipped together with the values, so there must be one for each value.
  const std::vector<std::string> labels(all_labels.begin() + static_cast<std::ptrdiff_t>(skip),
                                        all_labels.end());
  double largest = 0;
  for (const auto& v : values) {
    if (v) largest = std::max(largest, *v);
  }
  const double top = NiceTop(largest);
  const bool ascii = style == PlotStyle::kAscii;
  std::vector<std::string> lines;
  for (int row = height - 1; row >= 0; --row) {
    std::string label = row == height - 1 ? Number(top) : "";
    // The label has 6 characters before the axis and must fit them, because the padding is an
    // unsigned difference.
    std::string line = std::string(static_cast<std::size_t>(kAxis - 2) - label.size(), ' ') + label +
                       (row == height - 1 ? (ascii ? " +" : " ┤") : (ascii ? " |" : " │"));
    if (style == PlotStyle::kBraille) {
      for (std::size_t i = 0; i < values.size(); i += 2) {
        const auto dots = [&](std::size_t k) {
          // With an odd number of values the last character has no right half, which the bounds
          // check leaves empty.
          return k < values.size() && values[k] ? Fill(*values[k], top, height, 4, row) : 0;
        };
        line += Braille(dots(i), dots(i + 1));
      }
    } else {
      for (const auto& v : values) line += Cell(v, top, height, row, style);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  // Rounded up, so 5 values in braille take 3 cells.
  const std::size_t cells = (values.size() + static_cast<std::size_t>(per_cell) - 1) /
                            static_cast<std::size_t>(per_cell);
  std::string axis = "     0 " + std::string(ascii ? "+" : "└");
  for (std::size_t i = 0; i < std::max<std::size_t>(cells, 1); ++i) axis += ascii ? "-" : "─";
  lines.push_back(axis);
  if (!labels.empty()) {
    std::string under(kAxis, ' ');
    under += labels.front();
    const std::size_t end = kAxis + std::max<std::size_t>(cells, 1);
    const std::string& last = labels.back();
    // The last label ends under the last cell and is dropped unless two blanks separate it from
    // the first. With 30 cells the end is 38; two dates of 10 characters need 30, so 10 blanks go
    // between them.
    if (labels.size() > 1 && end >= Columns(under) + 2 + last.size()) {
      under += std::string(end - Columns(under) - last.size(), ' ') + last;
    }
    lines.push_back(under);
  }
  return lines;
}

std::string Sparkline(const std::vector<std::optional<double>>& values, double top,
                      PlotStyle style) {
  std::string line;
  for (const auto& v : values) {
    if (!v) {
      line += ' ';
    } else if (style == PlotStyle::kAscii) {
      const int fill = Fill(*v, top, 1, 4, 0);
      line += " .:|#"[fill];
    } else {
      // At least one eighth is drawn, so that a value near 0 does not look like a missing one.
      line += kEighths[std::max(1, Fill(*v, top, 1, 8, 0))];
    }
  }
  return line;
}

std::string HorizontalBar(double fraction, int width, PlotStyle style) {
  // A fraction of 0.33 of 10 characters is 26 eighths: three full blocks and a quarter block, or
  // three hashes in ASCII.
  const int eighths = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * width * 8));
  if (style == PlotStyle::kAscii) return std::string(static_cast<std::size_t>((eighths + 4) / 8), '#');
  std::string bar;
  for (int i = 0; i < eighths / 8; ++i) bar += "█";
  bar += kHorizontalEighths[eighths % 8];
  return bar;
}

}  // namespace tapir::report
