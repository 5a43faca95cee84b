/*
 * Turns the parsed report options into a history query and a set of report options, opens the
 * practice history through the opener handed in, and writes either the text report or a CSV
 * export. The option values are checked before the database is opened, so a wrong value ends the
 * run without touching the history. The report gets the keyboard picture and the lesson order as
 * callbacks that load the language's files when called. Data those callbacks cannot load becomes
 * an empty result instead of ending the program.
 */
#include "trainer/report_command.hpp"

#include <charconv>

#include "langdata/code_page_setting.hpp"
#include "langdata/layout_choice.hpp"
#include "langdata/search_path.hpp"
#include "langdata/alphabet.hpp"
#include "langdata/settings.hpp"
#include "lesson/plan.hpp"
#include "platform/program_exit.hpp"
#include "report/calendar.hpp"
#include "report/report.hpp"
#include "trainer/user_settings.hpp"

namespace tapir::trainer {
namespace {

// Returns the status as well as printing, so a failed check can report and leave RunReport in one
// return statement.
int UsageError(std::ostream& err, const std::string& message) {
  err << "tapir: " << message << "\nTry 'tapir --help' for more information.\n";
  return kUsageStatus;
}

// The language's keyboard picture with the recorded layout on it, as the trainer draws it.
std::optional<report::KeyboardLook> KeyboardOf(const ProgramEnvironment& environment,
                                              platform::FileService& files,
                                              const std::string& language,
                                              const std::string& layout) {
  const langdata::DataLocation data =
      langdata::LocateData(language, environment.search, langdata::OpensForReading(files));
  if (!data.Found) return std::nullopt;
  try {
    report::KeyboardLook look;
    look.Page = &langdata::LanguageCodePage(files, data.LanguageBase);
    // LoadSettings fills these two along with the texts; only the texts and the code page leave
    // this function.
    langdata::KeyTranslation translation;
    langdata::ColorSettings colors;
    // Must come before ApplyLayout, which puts the chosen layout over the rows loaded here.
    langdata::LoadSettings(files, data.LanguageBase, data.ColorFile, translation, look.Texts,
                           colors);
    // "language": the sessions used the language's own rows.
    if (!layout.empty() && layout != "language") {
      // Has its own try because the outer catch would give up the whole picture over an unknown
      // layout.
      try {
        const auto choice = langdata::LayoutFromEnvironment(files, *look.Page, {layout, ""});
        if (choice) langdata::ApplyLayout(*choice, look.Texts, translation);
      } catch (const ProgramExit&) {
        // A layout this program does not know (any more) leaves the language's own rows.
      }
    }
    return look;
  } catch (const ProgramExit&) {
    // Language data that stops with ProgramExit counts as no picture, the same as a language that
    // is not found.
    return std::nullopt;
  }
}

// The order the language's lessons teach the letters in on the layout's picture, when the
// language's table gives one.
std::u32string LessonOrderOf(const ProgramEnvironment& environment, platform::FileService& files,
                             const std::string& language, const std::string& layout) {
  // Comes first because the plan below is made from this picture's key rows, so one language can
  // have a different order for each layout.
  const std::optional<report::KeyboardLook> look =
      KeyboardOf(environment, files, language, layout);
  if (!look) return {};
  const langdata::DataLocation data =
      langdata::LocateData(language, environment.search, langdata::OpensForReading(files));
  std::u32string order;
  try {
    langdata::Alphabet alphabet;
    if (!langdata::LoadAlphabet(files, data.LanguageBase + ".alp", alphabet)) return {};
    const std::optional<lesson::LessonPlan> plan = lesson::PlanFromTable(
        files, data.LanguageBase + ".gl4", alphabet, look->Texts.KeyRows, look->Texts.NumberRow);
    if (!plan) return {};
    // The plan holds letters in the language's code page; the caller gets them in Unicode.
    for (const lesson::PlannedLetter& letter : plan->letters) {
      order += look->Page->ToUnicode(letter.letter);
    }
  } catch (const ProgramExit&) {
    // An order half built when the exit came is dropped, not returned.
    return {};
  }
  return order;
}

}  // namespace

std::optional<std::string> HistoryDatabasePath(const ProgramEnvironment& environment) {
  // A path set in the environment is taken as it stands, ahead of the home directories.
  if (environment.history) return environment.history;
  // With the history off the report still reads the database it would be kept in.
  return ChooseHistory(true, "", environment.search.Home, environment.search.XdgDataHome).Database;
}

int RunReport(const CommandLine& command, const ProgramEnvironment& environment,
              platform::FileService& files, const HistoryOpener& open, const ReportSetting& setting,
              std::ostream& out, std::ostream& err) {
  const ReportArguments& arguments = command.Report;
  platform::HistoryQuery query;
  report::ReportOptions options;
  options.Now = setting.now;
  const std::int64_t today = platform::LocalDay(setting.now);
  if (arguments.Days && arguments.Since) return UsageError(err, "--days and --since exclude each other");
  if (arguments.Days) {
    int days = 0;
    const std::string& text = *arguments.Days;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    // The number must fill the whole text: "7d" stops at the d, "99999999999" overflows an int,
    // and "0" parses but is below 1, so all three are refused.
    if (error != std::errc() || end != text.data() + text.size() || days < 1)
      return UsageError(err, "--days needs a whole number of days, 1 or more, not '" + text + "'");
    // Today counts as one of the days: 7 gives today - 6, and 1 gives today itself.
    query.FirstLocalDay = today - (days - 1);
    options.Narrowed = days == 1 ? "today" : "the last " + text + " days";
  }
  if (arguments.Since) {
    query.FirstLocalDay = report::ParseDate(*arguments.Since);
    if (!query.FirstLocalDay)
      return UsageError(err, "--since needs a date as YYYY-MM-DD, not '" + *arguments.Since + "'");
    options.Narrowed = "since " + *arguments.Since;
  }
  // Left empty, this means the text report; a value picks the CSV table, and the choice is made
  // only after the history is open.
  std::optional<report::ExportTable> table;
  if (arguments.Export) {
    if (*arguments.Export == "csv") {
      table = report::ExportTable::kLines;
    } else if (*arguments.Export == "csv-keys") {
      table = report::ExportTable::kKeys;
    } else {
      return UsageError(err, "--export takes csv or csv-keys, not '" + *arguments.Export + "'");
    }
  }
  // The Linux console's font has no eighth blocks below the full one.
  options.Plot = setting.terminal && environment.terminal.term == "linux" ? report::PlotStyle::kAscii
                                                                          : report::PlotStyle::kBlocks;
  // An explicit --plot overrides the default chosen above, and its value is checked even when a
  // CSV export is asked for.
  if (arguments.Plot) {
    if (*arguments.Plot == "blocks") {
      options.Plot = report::PlotStyle::kBlocks;
    } else if (*arguments.Plot == "braille") {
      options.Plot = report::PlotStyle::kBraille;
    } else if (*arguments.Plot == "ascii") {
      options.Plot = report::PlotStyle::kAscii;
    } else {
      return UsageError(err, "--plot takes blocks, braille or ascii, not '" + *arguments.Plot + "'");
    }
  }
  if (command.LanguageArguments.size() > 1)
    return UsageError(err, "--report takes one language, not '" + command.LanguageArguments[1] + "'");
  if (!command.LanguageArguments.empty()) {
    query.Language = command.LanguageArguments.front();
    // Runs after the period is set, to put the language in front of it: "eng, the last 7 days", or
    // just "eng" without a period.
    options.Narrowed = *query.Language + (options.Narrowed.empty() ? "" : ", " + options.Narrowed);
  }
  options.Colour = setting.terminal && !environment.no_color;
  // Both callbacks capture by reference, so they must not be kept beyond this call.
  options.Keyboard = [&](const std::string& language, const std::string& layout) {
    return KeyboardOf(environment, files, language, layout);
  };
  options.LessonOrder = [&](const std::string& language, const std::string& layout) {
    return LessonOrderOf(environment, files, language, layout);
  };

  const std::optional<std::string> path = HistoryDatabasePath(environment);
  if (!path) {
    err << "tapir: no practice history: neither XDG_DATA_HOME nor HOME is set\n";
    return kNoHistoryStatus;
  }
  std::string error;
  const std::unique_ptr<platform::HistorySource> source = open(*path, error);
  // A null source with no error text means there is no file yet, which gets a hint; with a text,
  // the opener's own message is printed below.
  if (!source && error.empty()) {
    err << "tapir: no practice history at " << *path << "\n"
        << (environment.history ? "Nothing has been recorded there yet.\n"
                                : "The history is off: turn it on with the line \"history = on\" in "
                                  "~/.config/tapir/tapir.conf, or TAPIR_HISTORY=on for one run.\n");
    return kNoHistoryStatus;
  }
  if (!source) {
    err << "tapir: " << error << '\n';
    return kNoHistoryStatus;
  }
  // The query narrows both outputs, while the options reach only the text report. An empty string
  // back means success.
  error = table ? report::WriteCsv(*source, query, *table, out)
                : report::WriteReport(*source, query, options, out);
  if (!error.empty()) {
    err << "tapir: " << error << '\n';
    return kNoHistoryStatus;
  }
  // Flushed before the check, so that a failure to write buffered output still shows in the
  // stream's state and the exit status.
  out.flush();
  if (out) return 0;
  err << "tapir: write error\n";
  return 1;
}

}  // namespace tapir::trainer
