#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "langdata/settings.hpp"
#include "platform/code_page.hpp"
#include "platform/history_source.hpp"

namespace tapir::report {

enum class PlotStyle { kBlocks, kBraille, kAscii };

// The keyboard picture of a language with a layout: its texts as the trainer draws them and the
// code page their bytes are in.
struct KeyboardLook {
  langdata::LanguageTexts Texts;
  const platform::CodePage* Page = nullptr;
};

// The picture for a language and layout as recorded, or nothing when the language's files are
// not to be found.
using KeyboardFor =
    std::function<std::optional<KeyboardLook>(const std::string& language, const std::string& layout)>;

// The order a language's lessons teach the letters in on a layout, empty when the language gives
// no plan. Asked only for a language and layout that have lessons, since it reads the table.
using LessonOrderFor =
    std::function<std::u32string(const std::string& language, const std::string& layout)>;

struct ReportOptions {
  PlotStyle Plot = PlotStyle::kBlocks;
  bool Colour = false;            // ANSI colours
  platform::HistoryTime Now{};    // "today" and the report's date
  KeyboardFor Keyboard{};
  LessonOrderFor LessonOrder{};
  std::string Narrowed{};         // what the query keeps, for the heading; empty: everything
};

// Reads the history once and writes the report, one part per language and layout. Returns the
// empty text, or what made the reading fail.
std::string WriteReport(platform::HistorySource& source, const platform::HistoryQuery& query,
                        const ReportOptions& options, std::ostream& out);

enum class ExportTable { kLines, kKeys };

// The lines, or the keys, as CSV with a header row (the columns are in the manual page).
std::string WriteCsv(platform::HistorySource& source, const platform::HistoryQuery& query,
                     ExportTable table, std::ostream& out);

}  // namespace tapir::report
