/*
 * Reads the settings file's text into a UserSettingsResult and works out where that file and the
 * history database lie. ParseUserSettings goes line by line and hands each value to the parser
 * that kKeys holds for its key; the parser writes straight into the result being built. The path
 * functions read neither the environment nor the disk: the caller passes in the variables, and
 * only absolute paths serve as a base.
 */
#include "trainer/user_settings.hpp"

#include <array>

namespace tapir::trainer {

namespace {

// \r counts as a blank so that lines ending in CR LF lose it with the other blanks.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  // A non-blank is known to exist here, so find_last_not_of succeeds: for " on " it gives 2 and
  // begin is 1, a length of 2.
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// A switch's value into `target`; the error's text without the place, or empty.
std::string ParseSwitch(std::string_view value, bool& target) {
  if (value == "on") {
    target = true;
  } else if (value == "off") {
    target = false;
  } else {
    return "'" + std::string(value) + "' is neither on nor off";
  }
  return {};
}

// A lesson's setting, by its key.
template <const std::string_view& Key>
std::string ParseLessonSetting(std::string_view value, UserSettingsResult& result) {
  return lesson::SetLessonSetting(result.Lesson, Key, value).value_or(std::string());
}

struct SettingKey {
  std::string_view Name;
  // A plain function pointer keeps the table constexpr. An empty string returned means that the
  // value was taken.
  std::string (*Parse)(std::string_view value, UserSettingsResult& result);
};

// Every key the file may hold, with its parser.
constexpr std::array kKeys = {
    SettingKey{"history",
               [](std::string_view value, UserSettingsResult& r) {
                 return ParseSwitch(value, r.Settings.History);
               }},
    SettingKey{"drill-weakest",
               [](std::string_view value, UserSettingsResult& r) {
                 return ParseSwitch(value, r.Settings.DrillWeakest);
               }},
    SettingKey{lesson::kTargetCpmKey, &ParseLessonSetting<lesson::kTargetCpmKey>},
    SettingKey{lesson::kErrorLimitKey, &ParseLessonSetting<lesson::kErrorLimitKey>},
    SettingKey{lesson::kRhythmLimitKey, &ParseLessonSetting<lesson::kRhythmLimitKey>},
    SettingKey{lesson::kOccurrencesKey, &ParseLessonSetting<lesson::kOccurrencesKey>},
    SettingKey{lesson::kLadderLinesKey, &ParseLessonSetting<lesson::kLadderLinesKey>},
};

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

}  // namespace

UserSettingsResult ParseUserSettings(std::string_view text, std::string_view file) {
  UserSettingsResult result;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a newline `end` is npos, and end + 1 would wrap to 0: nothing would be removed and
    // the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Comments go before the split at '=', so a value can't hold a '#'.
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto fail = [&](const std::string& what) {
      // The copy returned still holds what the lines before the fault set.
      result.Error = "Tapir: " + std::string(file) + ":" + std::to_string(number) + ": " + what;
      return result;
    };
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("expected 'key = value'");
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    const SettingKey* known = nullptr;
    for (const SettingKey& entry : kKeys) {
      if (entry.Name == key) known = &entry;
    }
    if (known == nullptr) return fail("unknown setting '" + std::string(key) + "'");
    // A key given twice is parsed twice; for the switches the later line wins.
    if (std::string error = known->Parse(value, result); !error.empty()) {
      return fail(std::string(key) + ": " + error);
    }
  }
  return result;
}

std::string UserSettingsPath(const std::string& home, const std::string& xdg_config_home) {
  if (IsAbsolute(xdg_config_home)) return xdg_config_home + "/tapir/tapir.conf";
  if (!IsAbsolute(home)) return {};
  return home + "/.config/tapir/tapir.conf";
}

// A non-empty variable overrides the setting: "on" and "off" replace it, and a path keeps the
// history even when the setting is off.
HistoryChoice ChooseHistory(bool setting_on, const std::string& variable, const std::string& home,
                            const std::string& xdg_data_home) {
  bool on = setting_on;
  if (variable == "on") {
    on = true;
  } else if (variable == "off") {
    on = false;
  } else if (IsAbsolute(variable)) {
    return {variable, {}};
  } else if (variable.starts_with("~/")) {
    if (!IsAbsolute(home)) {
      return {{}, "Tapir: TAPIR_HISTORY: '" + variable + "' but HOME is not an absolute path"};
    }
    // Only the tilde is dropped: "~/h.db" with home "/home/u" gives "/home/u/h.db".
    return {home + variable.substr(1), {}};
  } else if (!variable.empty()) {
    return {{},
            "Tapir: TAPIR_HISTORY: '" + variable + "' is neither on, off nor a path from / or ~/"};
  }
  if (!on) return {};
  if (IsAbsolute(xdg_data_home)) return {xdg_data_home + "/tapir/history.sqlite3", {}};
  if (!IsAbsolute(home)) {
    return {{}, "Tapir: the practice history is on but neither XDG_DATA_HOME nor HOME is set"};
  }
  return {home + "/.local/share/tapir/history.sqlite3", {}};
}

}  // namespace tapir::trainer
