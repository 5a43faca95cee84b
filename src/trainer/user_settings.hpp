#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lesson/lesson_settings.hpp"

namespace tapir::trainer {

// What the user's settings file sets; every key is off until a line turns it on.
struct UserSettings {
  bool History = false;       // history = on|off: the practice history is kept
  bool DrillWeakest = false;  // drill-weakest = on|off: start from the history's weakest letters
  friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

// The settings as read, or the first fault: "Tapir: FILE:LINE: what is wrong".
struct UserSettingsResult {
  UserSettings Settings;
  lesson::LessonSettings Lesson;  // learn-target-cpm, learn-error-limit, ...: lesson mode's
  std::string Error;
};

// Reads a settings file's text: lines "key = value", blanks around either ignored, '#' to the
// end of a line a comment, blank lines skipped. Each key has one parser in one table; an unknown
// key, a line without '=' or a bad value is an error naming `file` and the line.
UserSettingsResult ParseUserSettings(std::string_view text, std::string_view file);

// The settings file: $XDG_CONFIG_HOME/tapir/tapir.conf, with ~/.config when XDG_CONFIG_HOME is
// not an absolute path. Empty when neither that nor HOME can be had.
std::string UserSettingsPath(const std::string& home, const std::string& xdg_config_home);

// The practice history's database for this run, or none when the history is off; an Error
// ("Tapir: TAPIR_HISTORY: ...") for a value of TAPIR_HISTORY that is neither on, off nor a path
// (absolute, or from ~/). The database is $XDG_DATA_HOME/tapir/history.sqlite3 by default
// (~/.local/share when XDG_DATA_HOME is not absolute).
struct HistoryChoice {
  std::optional<std::string> Database;
  std::string Error;
};
HistoryChoice ChooseHistory(bool setting_on, const std::string& variable, const std::string& home,
                            const std::string& xdg_data_home);

}  // namespace tapir::trainer
