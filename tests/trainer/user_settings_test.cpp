/*
 * Checks how settings text becomes settings, how folder and variable values become the settings
 * path and the history database, and how the settings file is read. Faults come back as values: a
 * result carries an Error string beside its payload, and an empty string means success. The tests
 * therefore compare whole messages, including the file name passed in and the line number counted
 * from 1. Parsing and path choice take their input as arguments, so their cases are plain tables;
 * the file reading test works in a temporary folder.
 */
#include "trainer/user_settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "trainer/command_line.hpp"

namespace tapir::trainer {
namespace {

TEST(UserSettingsTest, LinesSetTheirKeysOrNameTheFirstFault) {
  struct Case {
    const char* text;
    UserSettings settings;
    // Rows that leave this out expect success.
    const char* error = "";
  };
  const Case kCases[] = {
      {"", {}},
      {"history = on\n", {.History = true}},
      {"history=on", {.History = true}},  // no blanks, no line end
      {"  history\t=  on  # for good\r\n", {.History = true}},
      {"# settings\n\nhistory = on\ndrill-weakest = on\nhistory = off\n", {.DrillWeakest = true}},
      {"\n\nhistory = yes\n", {}, "Tapir: tapir.conf:3: history: 'yes' is neither on nor off"},
      {"history = On", {}, "Tapir: tapir.conf:1: history: 'On' is neither on nor off"},
      {"history =", {}, "Tapir: tapir.conf:1: history: '' is neither on nor off"},
      {"history = on\nhistroy = on\n",
       {.History = true},
       "Tapir: tapir.conf:2: unknown setting 'histroy'"},
      {"history on\n", {}, "Tapir: tapir.conf:1: expected 'key = value'"},
      {"= on\n", {}, "Tapir: tapir.conf:1: unknown setting ''"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const UserSettingsResult result = ParseUserSettings(c.text, "tapir.conf");
    EXPECT_EQ(result.Error, c.error);
    // After a fault only the message is compared, so a row's settings matter only when its error
    // is empty.
    if (result.Error.empty()) {
      EXPECT_EQ(result.Settings, c.settings);
    }
  }
}

TEST(UserSettingsTest, TheLessonsKeysAreReadWithTheirRefusals) {
  const UserSettingsResult read = ParseUserSettings(
      "learn-target-cpm = 200\nlearn-error-limit = 2.5\nlearn-rhythm-limit = 30\n"
      "learn-occurrences = 40\nlearn-ladder-lines = 5\n",
      "tapir.conf");
  EXPECT_EQ(read.Error, "");
  EXPECT_EQ(read.Lesson, (lesson::LessonSettings{.target_cpm = 200,
                                                 .error_limit = 2.5,
                                                 .rhythm_limit = 30,
                                                 .occurrences = 40,
                                                 .ladder_lines = 5}));
  // The lesson keys fill Lesson and leave Settings at its defaults.
  EXPECT_EQ(read.Settings, UserSettings{});
  EXPECT_EQ(ParseUserSettings("history = on\nlearn-target-cpm = 5\n", "tapir.conf").Error,
            "Tapir: tapir.conf:2: learn-target-cpm: '5' is not a whole number from 10 to 1000");
  EXPECT_EQ(ParseUserSettings("learn-rhythm-limit = none", "tapir.conf").Error,
            "Tapir: tapir.conf:1: learn-rhythm-limit: 'none' is not a per cent from 0 to 100, "
            "nor off");
}

TEST(UserSettingsTest, TheFileAndTheDatabaseComeFromTheXdgFolders) {
  EXPECT_EQ(UserSettingsPath("/home/u", ""), "/home/u/.config/tapir/tapir.conf");
  EXPECT_EQ(UserSettingsPath("/home/u", "/cfg"), "/cfg/tapir/tapir.conf");
  // A relative configuration folder is ignored as if it were empty, and the home folder decides.
  EXPECT_EQ(UserSettingsPath("/home/u", "relative"), "/home/u/.config/tapir/tapir.conf");
  // With neither folder there is no path, which is shown by an empty string.
  EXPECT_EQ(UserSettingsPath("", ""), "");

  struct Case {
    bool setting;
    const char* variable;
    const char* home;
    const char* data_home;
    // No value means that no history is kept. Faults give no value either, so Error is what tells
    // the two apart.
    std::optional<std::string> database;
    const char* error = "";
  };
  // The variable outranks the setting: off beats a setting of true, on beats false, and an empty
  // variable leaves the choice to the setting. A path also switches the history on, with ~/
  // replaced by the home folder, so ~/h.db becomes /home/u/h.db. The words are matched with their
  // case, hence the refusal of ON.
  const Case kCases[] = {
      {false, "", "/home/u", "", std::nullopt},
      {true, "", "/home/u", "", "/home/u/.local/share/tapir/history.sqlite3"},
      {true, "", "/home/u", "/data", "/data/tapir/history.sqlite3"},
      {true, "off", "/home/u", "", std::nullopt},
      {false, "on", "/home/u", "", "/home/u/.local/share/tapir/history.sqlite3"},
      {false, "/srv/h.db", "/home/u", "", "/srv/h.db"},
      {false, "~/h.db", "/home/u", "", "/home/u/h.db"},
      {false, "h.db", "/home/u", "", std::nullopt,
       "Tapir: TAPIR_HISTORY: 'h.db' is neither on, off nor a path from / or ~/"},
      {false, "ON", "/home/u", "", std::nullopt,
       "Tapir: TAPIR_HISTORY: 'ON' is neither on, off nor a path from / or ~/"},
      {false, "~/h.db", "", "", std::nullopt,
       "Tapir: TAPIR_HISTORY: '~/h.db' but HOME is not an absolute path"},
      {true, "", "", "", std::nullopt,
       "Tapir: the practice history is on but neither XDG_DATA_HOME nor HOME is set"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.variable) + (c.setting ? " setting on" : " setting off"));
    const HistoryChoice choice = ChooseHistory(c.setting, c.variable, c.home, c.data_home);
    EXPECT_EQ(choice.Database, c.database);
    EXPECT_EQ(choice.Error, c.error);
  }
}

TEST(UserSettingsTest, AMissingFileIsNoFaultOneThatCannotBeReadIs) {
  support::TempDir dir;
  // A missing file yields neither text nor error, so a caller can go on with the defaults.
  EXPECT_EQ(ReadSettingsFile(dir / "none.conf").Text, std::nullopt);
  EXPECT_EQ(ReadSettingsFile(dir / "none.conf").Error, "");
  dir.Write("tapir.conf", "history = on\n");
  EXPECT_EQ(ReadSettingsFile(dir / "tapir.conf").Text, "history = on\n");
  // A file where a folder of the path should be: no settings, as for a missing file.
  EXPECT_EQ(ReadSettingsFile(dir / "tapir.conf/tapir.conf").Text, std::nullopt);
  EXPECT_EQ(ReadSettingsFile(dir / "tapir.conf/tapir.conf").Error, "");
  // A folder at the path itself does exist, so unlike a missing file it is reported.
  EXPECT_EQ(ReadSettingsFile(dir.path().string()).Error,
            "Tapir: " + dir.path().string() + ": not a regular file");
}

}  // namespace
}  // namespace tapir::trainer
