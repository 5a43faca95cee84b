#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/history_source.hpp"
#include "platform/ports.hpp"
#include "trainer/command_line.hpp"

namespace tapir::trainer {

// The practice history's database to report on: the one the sessions record into, or with the
// history off the one they would record into; none when neither XDG_DATA_HOME nor HOME is set.
std::optional<std::string> HistoryDatabasePath(const ProgramEnvironment& environment);

// Opens the database for reading; nullptr with a one-line error naming it, or with the error
// left empty when there is no file at the path.
using HistoryOpener =
    std::function<std::unique_ptr<platform::HistorySource>(const std::string& path, std::string& error)>;

// Where the report runs: whether standard output is a terminal, and the moment it is made.
struct ReportSetting {
  bool terminal = false;
  platform::HistoryTime now;
};

// Exit status of a report that has no history to read, or cannot read it.
inline constexpr int kNoHistoryStatus = 1;

// `tapir --report`: the report (or the CSV export) of the history on out, a problem on err;
// returns the exit status: 0, kNoHistoryStatus, or kUsageStatus for an option's wrong value.
int RunReport(const CommandLine& command, const ProgramEnvironment& environment,
              platform::FileService& files, const HistoryOpener& open, const ReportSetting& setting,
              std::ostream& out, std::ostream& err);

}  // namespace tapir::trainer
