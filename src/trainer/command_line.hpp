#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/layout_choice.hpp"
#include "langdata/search_path.hpp"
#include "lesson/lesson_settings.hpp"
#include "platform/ports.hpp"
#include "platform/sound_environment.hpp"
#include "platform/terminal_environment.hpp"
#include "trainer/user_settings.hpp"

namespace tapir::trainer {

// Exit status of a command line that cannot be understood.
inline constexpr int kUsageStatus = 2;

enum class CommandAction { Train, Help, Version, List, Report, LessonPlan, Usage };

// The options of --report, as typed; checked when the report is made.
struct ReportArguments {
  std::optional<std::string> Days;    // --days N
  std::optional<std::string> Since;   // --since YYYY-MM-DD
  std::optional<std::string> Export;  // --export csv | csv-keys
  std::optional<std::string> Plot;    // --plot blocks | braille | ascii
};

// What the command line asks for. A first argument beginning with "--", or "-h" (--help), is an
// option, and so is each one after it that is one; "--" alone ends the options. Everything else is
// left, as typed, for the trainer to take its language name from.
struct CommandLine {
  CommandAction Action = CommandAction::Train;
  ReportArguments Report;
  bool Learn = false;  // --learn: lesson mode (with --plan, the action LessonPlan)
  bool Reset = false;  // --learn --reset: the lesson starts over, once the user agrees
  std::vector<std::string> LanguageArguments;
  std::string Error;  // for CommandAction::Usage: what was wrong, one line
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Every environment variable the program heeds, read once by main and handed to the parts that
// use them; tests build the value instead of changing the process's environment.
struct ProgramEnvironment {
  langdata::SearchEnvironment search;  // with the program's own path
  langdata::LayoutNames layout;
  platform::SoundEnvironment sound;
  platform::TerminalEnvironment terminal;
  // The settings file's keys, and the history's database as they and TAPIR_HISTORY choose it.
  UserSettings settings;
  std::optional<std::string> history;
  std::string settings_error;  // a fault of the file or of TAPIR_HISTORY: a usage error
  bool no_color = false;  // NO_COLOR set and not empty
  // The lessons' settings from the file, and the history they keep their progress in: the
  // history's database as if the file turned it on (TAPIR_HISTORY=off still turns it off).
  lesson::LessonSettings lesson = {};
  std::optional<std::string> lesson_history = {};
};

// The settings file's text: none when there is no file (the defaults hold); an error when there
// is one that cannot be read.
struct SettingsFileText {
  std::optional<std::string> Text;
  std::string Error;
};
SettingsFileText ReadSettingsFile(const std::string& path);

// The environment as this process has it, with the program's own path.
ProgramEnvironment ReadProgramEnvironment(std::string executable);

// One language found on the search path.
struct ListedLanguage {
  std::string Name;
  std::string AlphabetName;  // line 1 of its .alp in its code page, as UTF-8; empty without one
  std::string Folder;
};

// Every language on the search path, folder by folder, sorted by name within a folder; a name
// already found in an earlier folder is left out, as the trainer would never open it.
std::vector<ListedLanguage> ListLanguages(const langdata::SearchEnvironment& env,
                                          platform::FileService& files);

// Carries out an action other than Train: writes to out (or err for Usage) and returns the exit
// status. Touches no terminal mode.
int RunInfoAction(const CommandLine& command, const langdata::SearchEnvironment& env,
                  platform::FileService& files, std::ostream& out, std::ostream& err);

}  // namespace tapir::trainer
