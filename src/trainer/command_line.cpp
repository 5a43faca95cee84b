/*
 * Turns the program's arguments into a CommandLine, gathers the environment and the user's
 * settings, and answers the actions that only print text. Parsing and help share two option
 * tables, so a spelling and its description stay together. Mistakes travel as data: a bad argument
 * becomes the Usage action with its message, which RunInfoAction prints, and a bad settings file
 * or history choice becomes settings_error. The language list takes the search folders in order
 * and shows a name once, from the first folder that has its four-gram table.
 */
#include "trainer/command_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "langdata/code_page_setting.hpp"
#include "langdata/text_file_reader.hpp"
#include "platform/code_page.hpp"
#include "platform/program_exit.hpp"
#include "platform/utf8.hpp"

namespace tapir::trainer {

namespace {

// An option without a value. A row whose Action is not Train needs no more code, as
// ParseCommandLine copies that Action; an option that sets a flag, as --learn and --reset do, also
// needs a branch by name there.
struct OptionEntry {
  std::string_view Name;
  CommandAction Action;
  std::string_view Help;
  std::string_view Short = {};  // its one-letter spelling, if any
};

// The options, in the order --help shows them.
constexpr std::array kOptions = {
    OptionEntry{"--help", CommandAction::Help, "show this help and exit", "-h"},
    OptionEntry{"--version", CommandAction::Version, "show the version and licence and exit"},
    OptionEntry{"--list", CommandAction::List,
                "list the languages found: name, alphabet, folder; and exit"},
    OptionEntry{"--report", CommandAction::Report,
                "print the progress report of the practice history and exit"},
    OptionEntry{"--learn", CommandAction::Train,
                "lessons from the home row: a letter more as each is mastered"},
    OptionEntry{"--plan", CommandAction::LessonPlan,
                "with --learn: print the order the letters are taught in; exit"},
    OptionEntry{"--reset", CommandAction::Train,
                "with --learn: start the lessons over (asks first)"},
};

// The options of --report that take a value, as "--days 7" or "--days=7".
struct ValueOption {
  std::string_view Name;
  // The member the value goes to, so one piece of parsing code can fill and test whichever field a
  // row names.
  std::optional<std::string> ReportArguments::*Field;
  // The placeholder that --help shows behind the name. It is not a check: the parser stores
  // whatever text is given.
  std::string_view Value;
  std::string_view Help;
};
// The table order is the order in --help, and also decides which option is named when several are
// given without --report.
constexpr std::array kReportOptions = {
    ValueOption{"--days", &ReportArguments::Days, "N", "only the last N days, today included"},
    ValueOption{"--since", &ReportArguments::Since, "DATE", "only from that day on (YYYY-MM-DD)"},
    ValueOption{"--export", &ReportArguments::Export, "csv",
                "the lines as CSV instead (csv-keys: the keys)"},
    ValueOption{"--plot", &ReportArguments::Plot, "STYLE",
                "blocks (the default), braille, or ascii"},
};

// In neither table, so ParseCommandLine has to compare for it before it searches them; otherwise
// it would be reported as an unknown option.
constexpr std::string_view kEndOfOptions = "--";

// Rows without a short spelling hold an empty Short, which would equal an empty argument; the test
// for empty keeps "" from counting as an option.
bool IsShortOption(std::string_view argument) {
  return std::any_of(kOptions.begin(), kOptions.end(),
                     [&](const OptionEntry& e) { return !e.Short.empty() && e.Short == argument; });
}

// Judges the look alone: "--foo" counts and is later refused as unknown, while "-x", which no row
// has as its short spelling, is taken as the language name.
bool IsOption(std::string_view argument) {
  return argument.starts_with("--") || IsShortOption(argument);
}

// The widest entry, "-h, --help", has 10 characters, which leaves 3 blanks before the description.
constexpr std::size_t kOptionWidth = 13;

constexpr std::string_view kUsageLine = "Usage: tapir [OPTION] [LANGUAGE]";

// The raw string begins with a line break, which makes the blank line between the report options
// and "Keys:". It is fixed text, so limits, paths and exit codes named in it have to be changed by
// hand along with the code that sets them.
constexpr std::string_view kHelpBody = R"(
Keys:
  F1           the help window (any key closes it)
  F2           hide or show the keyboard picture
  F3           metronome on or off (the key click sounds while it is off)
  F4           with the practice history on: the keyboard picture as a heat
               map of wrong keys (the history's and this session's) or by
               finger; without it F4 does nothing
  PgUp, PgDn   metronome faster, slower (3 to 36 ticks a beat; 18 at start)
  Enter        the next line, once the 80th character is typed
  Esc          leave through the farewell screen; a key there ends the program
  Ctrl-C       break: ends at once

Lessons (--learn):
  The lines hold only the letters unlocked so far: first those under the
  resting fingers of the keyboard shown, then one more each time every
  unlocked letter is mastered (its last 20 keys at 150 a minute or faster,
  at most 5 % missed). The keyboard picture dims the locked keys, highlights
  the newest letter and colours the others green (mastered), yellow
  (learning) or red (missed too often); rows 20 and 21 show the way. With
  the metronome on, three good lines make it a beat faster, one far over the
  limits a beat slower. Progress is kept in the practice history, per
  language and layout, which --learn keeps on. tapir.conf may set
  learn-target-cpm, learn-error-limit, learn-rhythm-limit (per cent, or off),
  learn-occurrences and learn-ladder-lines.

Data files:
  LANGUAGE.gl4 (four-gram table, the only one required), LANGUAGE.alp
  (alphabet), LANGUAGE.trn (key translation) and LANGUAGE.lng (panel labels
  and keyboard letters) all come from the first of these folders that holds
  LANGUAGE.gl4:
    1. the current folder
    2. $XDG_DATA_HOME/tapir (default ~/.local/share/tapir)
    3. every folder of $XDG_DATA_DIRS with /tapir appended
       (default /usr/local/share:/usr/share)
    4. ../share/tapir beside the program (its installation, under any prefix)
    5. data, then ../data beside the program (in a build folder of a source
       checkout, not in a bin folder: the build's copy of the languages, then
       the checkout's data/)
  A LANGUAGE holding a '/' is a path to its files, taken as typed.
  color.ini comes from the current folder, then $XDG_CONFIG_HOME/tapir
  (default ~/.config/tapir), then the language's folder.
  Nothing is written but the sound file that TAPIR_SOUND_FILE asks for and,
  once it is turned on (or with --learn), the practice history.
  A language's files are in code page 437 unless its .alp names another
  (737, 775, 850, 852, 857, 865, 866 or 1125) on a line "code page N" behind
  its letters.

Practice history:
  Off unless turned on. The line "history = on" in
  $XDG_CONFIG_HOME/tapir/tapir.conf (default ~/.config/tapir/tapir.conf)
  records every session in $XDG_DATA_HOME/tapir/history.sqlite3 (default
  ~/.local/share/tapir): each line when it ends, with every key and its wait.
  "drill-weakest = on" starts each session from the history's weakest
  letters. The file has lines "key = value", # comments and blank lines; a
  line it cannot take stops the program, naming the file and the line.
  A history that cannot be kept is told after the session's closing line.

Progress report:
  tapir --report prints the practice history's figures to standard output,
  each language and layout apart: totals; per day (weeks before the last 30
  days) the speed, errors and rhythm, with plots; the keyboard's error rate
  and mean time per key; the weakest letters, slowest pairs and commonest
  confusions; records; the rhythm of each finger-to-finger transition; and
  the keys against the metronome's beat. Colour on a terminal only, never
  with NO_COLOR; ASCII plots on the Linux console. It reads the database
  that the history is kept in (even with the history off), never writes it.

Sound:
  Clicks, beeps and the metronome go through ALSA (libasound, loaded with the
  first tone) to its "default" device, or the one TAPIR_SOUND_DEVICE names;
  PulseAudio and PipeWire are reached through their ALSA plugins. With no
  device to be had the session is silent, and after its closing line one more
  says "no sound device; clicks, beeps and the metronome were silent".

Environment:
  TAPIR_NO_SOUND    anything but 0: no sound, the audio system is not started
  TAPIR_SOUND_DEVICE
                    the ALSA device to play to instead of "default"
                    (hw:1, plughw:0,0, pulse, ...)
  TAPIR_SOUND_FILE  also record every tone to this WAV file (float, 48 kHz),
                    with or without a sound device
  TAPIR_LAYOUT      the keyboard picture shows this layout: qwerty, dvorak,
                    colemak, colemak-dh, de, fr, es, it, br, pl, ru, nl, se,
                    dk, no, fi, cz, hu, ro, tr, gr, ua, or a layout file (the
                    letter rows, 12, 11 and 10 keys a line)
  TAPIR_KEYMAP      the machine's own keymap, when it is not TAPIR_LAYOUT's:
                    each key then counts as that layout's letter on it
                    (TAPIR_LAYOUT=colemak TAPIR_KEYMAP=qwerty tapir)
  TAPIR_HISTORY     on or off for this run, whatever tapir.conf says, or the
                    database to record into (a path from / or ~/)
  TAPIR_PALETTE     terminal: the terminal's own 16 colours, not the PC's
                    (exact with direct colour, as TERM=xterm-direct has or
                    COLORTERM=truecolor says, the nearest ones with 256);
                    rgb: the PC's exactly on a 256-colour terminal that
                    takes RGB values but does not say so
  NO_COLOR          set and not empty: the report is printed without colour
  XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME, HOME: the search path above

Exit status:
  0    after the farewell screen, or after --help, --version, --list, --report,
       --learn --plan; or when --learn --reset is answered no
  1    the four-gram table is missing or unusable, or the terminal is unusable;
       --report: there is no practice history, or it cannot be read
  2    the command line, tapir.conf or TAPIR_HISTORY cannot be understood
  73   the sound recording cannot be made, or it stopped short
  106  an invalid number in a data file
  203  out of memory
  215  arithmetic overflow of the keystroke count
  255  break (Ctrl-C or SIGINT)
  128 + N  ended by signal N: 129 SIGHUP, 131 SIGQUIT, 143 SIGTERM
  another I/O error code: a device error while reading a data file

See tapir(1) for more.
)";

// The columns a UTF-8 text takes: one for each character.
std::size_t Width(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character and are skipped. A two-byte letter such as C3
  // A9 therefore counts once, where size() would give 2 and shift the column.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The text padded to the width, with at least two blanks behind it.
std::string Padded(std::string_view text, std::size_t width) {
  // With width 13, a text of 10 columns gets 3 blanks; one of 12 gets 2 and ends at column 14,
  // past the width, so that it never touches what follows.
  const std::size_t used = Width(text);
  return std::string(text) + std::string(std::max(width, used + 2) - used, ' ');
}

// Writes the two option parts from the tables and the rest from kHelpBody, so a new table row
// shows up here by itself.
void PrintHelp(std::ostream& out) {
  out << kUsageLine << '\n'
      << "Practise touch typing on lines composed from a four-gram model of LANGUAGE\n"
      << "(default eng), in a terminal of at least 80 x 24.\n\nOptions:\n";
  for (const OptionEntry& option : kOptions) {
    // Gives "-h, --help" for a row with a short spelling and the bare name for the others.
    const std::string names =
        option.Short.empty() ? std::string(option.Name)
                             : std::string(option.Short) + ", " + std::string(option.Name);
    out << "  " << Padded(names, kOptionWidth) << option.Help << '\n';
  }
  out << "  " << Padded(kEndOfOptions, kOptionWidth)
      << "end of options: the next argument is the language name\n"
      << "\nReport options (tapir --report [OPTION]... [LANGUAGE]):\n";
  for (const ValueOption& option : kReportOptions) {
    // The name and its placeholder make one text, such as "--since DATE" with 12 characters, hence
    // a wider column than that of the plain options.
    out << "  " << Padded(std::string(option.Name) + " " + std::string(option.Value), 15)
        << option.Help << '\n';
  }
  out << kHelpBody;
}

void PrintVersion(std::ostream& out) {
  // TAPIR_VERSION is joined to its neighbours as adjacent literals, so the macro must expand to a
  // string literal.
  out << "tapir " TAPIR_VERSION "\n"
      << "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      << "This is free software: you are free to change and redistribute it.\n"
      << "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Line 1 of the language's alphabet file, read as the trainer reads it, in the characters of the
// language's code page; empty when there is no such file or its code page is not supported.
std::string AlphabetName(platform::FileService& files, const std::string& base) {
  const platform::CodePage* page = nullptr;
  try {
    page = &langdata::LanguageCodePage(files, base);
  } catch (const ProgramExit&) {
    // One language with an unusable code page must not end the whole listing; it is still listed,
    // with an empty alphabet name.
    return {};
  }
  langdata::TextFileReader reader(files);
  if (!reader.Open(base + ".alp")) return {};
  const ShortString line = reader.ReadLine();
  reader.Close();
  std::string name;
  // Each byte goes through the code page to Unicode and on to UTF-8, the form that Width measures
  // and the list prints.
  for (std::size_t i = 0; i < line.size(); ++i)
    platform::AppendUtf8(name, page->ToUnicode(line[i]));
  return name;
}

// Goes through the list twice, as the columns can be set only once the longest entries are known.
// With the names "eng" and "deutsch" the first column is 7 + 2 = 9 wide, so they get 6 and 2
// blanks.
void PrintList(std::ostream& out, const std::vector<ListedLanguage>& languages) {
  std::size_t name_width = 0;
  std::size_t alphabet_width = 0;
  for (const ListedLanguage& language : languages) {
    name_width = std::max(name_width, Width(language.Name) + 2);
    alphabet_width = std::max(alphabet_width, Width(language.AlphabetName) + 2);
  }
  for (const ListedLanguage& language : languages) {
    out << Padded(language.Name, name_width) << Padded(language.AlphabetName, alphabet_width)
        << language.Folder << '\n';
  }
}

}  // namespace

// Collects the options first and checks their combinations afterwards, so "--plan --learn" means
// the same as "--learn --plan". An error is returned as the Usage action with its message in
// Error; an unknown option or a lacking value returns at once, before the later arguments are
// looked at.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  bool plan = false;
  std::size_t next = 0;
  // Options count only before the first other argument: in "eng --help" both words end up in
  // LanguageArguments.
  for (; next < arguments.size() && IsOption(arguments[next]); ++next) {
    const std::string& argument = arguments[next];
    if (argument == kEndOfOptions) {
      ++next;
      break;
    }
    const auto value_option =
        std::find_if(kReportOptions.begin(), kReportOptions.end(), [&](const ValueOption& e) {
          // The equality test comes first, so a longer argument is sure to have a character behind
          // the name. For "--days=7" that is index 6, the '='; "--daysold" has an 'o' there,
          // matches no row and is reported as unknown.
          return argument == e.Name || (argument.starts_with(e.Name) && argument[e.Name.size()] == '=');
        });
    if (value_option != kReportOptions.end()) {
      // An option given twice keeps the later value, as the field is simply overwritten.
      std::optional<std::string>& field = command.Report.*(value_option->Field);
      // Only the form with '=' is longer than the name. "--days=7" gives "7"; "--days=" gives an
      // empty text, which still counts as a value given.
      if (argument.size() > value_option->Name.size()) {
        field = argument.substr(value_option->Name.size() + 1);
      } else if (next + 1 < arguments.size()) {
        // Steps over the value, and the loop then steps to the argument behind it: in "--days 7
        // eng" next goes from 0 to 1 here and to 2 in the loop. The value is taken as it stands,
        // even if it looks like an option.
        field = arguments[++next];
      } else {
        command.Action = CommandAction::Usage;
        command.Error = "tapir: option '" + argument + "' needs a value";
        return command;
      }
      continue;
    }
    const auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionEntry& e) {
      return e.Name == argument || (!e.Short.empty() && e.Short == argument);
    });
    if (option == kOptions.end()) {
      command.Action = CommandAction::Usage;
      command.Error = "tapir: unknown option '" + argument + "'";
      return command;
    }
    if (option->Name == "--learn") {
      command.Learn = true;
    } else if (option->Name == "--reset") {
      command.Reset = true;
    } else if (option->Name == "--plan") {
      // Kept apart from Action, as it has a meaning only with --learn, which may come later on the
      // line.
      plan = true;
    } else if (command.Action == CommandAction::Train) {
      // The first option that names an action wins: "--help --version" shows the help.
      command.Action = option->Action;
    }
  }
  // Turns the command into a usage error and hands back a copy to return. The messages cover
  // combinations, so they can be made only after the loop has seen all options.
  const auto usage = [&](const std::string& error) {
    command.Action = CommandAction::Usage;
    command.Error = error;
    command.LanguageArguments.clear();
    return command;
  };
  // With both given and no --learn, the message names --plan.
  if ((plan || command.Reset) && !command.Learn) {
    return usage(std::string("tapir: ") + (plan ? "--plan" : "--reset") + " goes with --learn");
  }
  if (plan && command.Reset) return usage("tapir: --plan and --reset do not go together");
  if (command.Learn && command.Action == CommandAction::Report) {
    return usage("tapir: --learn and --report do not go together");
  }
  // An action already chosen stays, so "--learn --plan --help" shows the help.
  if (plan && command.Action == CommandAction::Train) command.Action = CommandAction::LessonPlan;
  // next is at the first argument that is not an option, or just behind "--", which lets a
  // language name begin with dashes. How many arguments remain is not checked here.
  command.LanguageArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next),
                                   arguments.end());
  const ReportArguments& report = command.Report;
  // The four fields are listed one by one, so a new row in kReportOptions with a field of its own
  // has to be added to this condition too.
  if (command.Action != CommandAction::Report && command.Action != CommandAction::Usage &&
      (report.Days || report.Since || report.Export || report.Plot)) {
    // Finds a row without fail, as the condition has seen one of the fields set. It is the first
    // in table order, not as typed: "--plot ascii --days 7" is told about --days.
    const auto given = std::find_if(kReportOptions.begin(), kReportOptions.end(),
                                    [&](const ValueOption& e) { return bool(report.*(e.Field)); });
    command.Action = CommandAction::Usage;
    command.Error = "tapir: option '" + std::string(given->Name) + "' goes with --report";
  }
  return command;
}

// Reads the environment first, then the settings file found through it, then the history choice
// that depends on both. It does not stop at an error but leaves the text in settings_error for the
// caller to act on.
ProgramEnvironment ReadProgramEnvironment(std::string executable) {
  // An unset variable and an empty one both come out as an empty text, so nothing below can tell
  // them apart.
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  std::string locale;
  // The POSIX order of precedence for the character type: LC_ALL over LC_CTYPE over LANG, an empty
  // one counting as unset.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = variable(name);
    if (!locale.empty()) break;
  }
  ProgramEnvironment environment{
      .search = {variable("HOME"), variable("XDG_DATA_HOME"), variable("XDG_DATA_DIRS"),
                 variable("XDG_CONFIG_HOME"), std::move(executable)},
      .layout = {variable("TAPIR_LAYOUT"), variable("TAPIR_KEYMAP")},
      .sound =
          platform::SoundEnvironmentFrom(variable("TAPIR_NO_SOUND"), variable("TAPIR_SOUND_FILE"),
                                         variable("TAPIR_SOUND_DEVICE")),
      .terminal = {variable("TERM"), std::move(locale),
                   platform::PaletteRequestFrom(variable("TAPIR_PALETTE")), variable("COLORTERM"),
                   variable("TERMINFO"), variable("TMPDIR")},
      .settings = {},
      .history = {},
      .settings_error = {},
      .no_color = !variable("NO_COLOR").empty()};
  const langdata::SearchEnvironment& search = environment.search;
  const std::string settings_path = UserSettingsPath(search.Home, search.XdgConfigHome);
  if (!settings_path.empty()) {
    const SettingsFileText file = ReadSettingsFile(settings_path);
    // Three outcomes: a missing file leaves the error empty and the settings at their defaults, an
    // unreadable one leaves its message, and a text that was read has this replaced by the
    // parser's own result.
    environment.settings_error = file.Error;
    if (file.Text) {
      UserSettingsResult read = ParseUserSettings(*file.Text, settings_path);
      environment.settings = read.Settings;
      environment.lesson = read.Lesson;
      environment.settings_error = std::move(read.Error);
    }
  }
  // Without usable settings the history line is not known, so no database is chosen, and the first
  // error is the one that is kept.
  if (environment.settings_error.empty()) {
    HistoryChoice history = ChooseHistory(environment.settings.History,
                                          variable("TAPIR_HISTORY"), search.Home,
                                          search.XdgDataHome);
    environment.history = std::move(history.Database);
    environment.settings_error = std::move(history.Error);
    if (environment.settings_error.empty()) {
      // The database the lessons would use: chosen as if the setting were on, because --learn
      // keeps a history even where tapir.conf has it off. Only the path is taken from this second
      // choice.
      environment.lesson_history =
          ChooseHistory(true, variable("TAPIR_HISTORY"), search.Home, search.XdgDataHome).Database;
    }
  }
  return environment;
}

// Through the system calls themselves: std::filesystem and an ifstream here would map parts of the
// C++ library that nothing else of a trainer session uses.
SettingsFileText ReadSettingsFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // No such file is a normal case and gives neither text nor error. Any other failure of stat
    // goes on to open, whose error is then reported.
    if (errno == ENOENT || errno == ENOTDIR) return {};
  } else if (!S_ISREG(info.st_mode)) {
    // Refused before the open, since opening a device or a FIFO can itself have an effect or wait
    // for the other end.
    return {{}, "Tapir: " + path + ": not a regular file"};
  }
  // Without blocking, should the name have become a FIFO meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {{}, "Tapir: " + path + ": " + std::strerror(errno)};
  std::string text;
  // Asks again through the descriptor, as the name may stand for another file since the stat. A
  // failure here skips the loop but still reaches the close.
  bool failed = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
  for (char buffer[4096]; !failed;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read of 0 bytes is the end of the file. Fewer bytes than the buffer holds is not, so the
    // loop goes on after a short read.
    if (got == 0) break;
    if (got > 0) {
      // Only the bytes just read are appended; the buffer has no terminating zero.
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      // A read broken off by a signal is simply tried again; any other error discards what was
      // read so far, so that half a file is never parsed as settings.
      failed = true;
    }
  }
  ::close(fd);
  if (failed) return {{}, "Tapir: " + path + ": cannot be read"};
  return {std::move(text), {}};
}

// Keeps the order of the search folders and sorts by name within each one, so the whole list need
// not be alphabetical.
std::vector<ListedLanguage> ListLanguages(const langdata::SearchEnvironment& env,
                                          platform::FileService& files) {
  std::vector<ListedLanguage> languages;
  std::set<std::string> seen;
  for (const std::string& folder : langdata::LanguageFolders(env)) {
    std::vector<std::string> names;
    for (const std::string& file : files.FilesIn(folder)) {
      // The size test leaves out a file called just ".gl4", which would give an empty name. From
      // "eng.gl4" the first 7 - 4 = 3 characters remain.
      if (file.size() > 4 && file.ends_with(".gl4"))
        names.push_back(file.substr(0, file.size() - 4));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      // A name seen in an earlier folder hides this one. The alphabet name is read from the folder
      // that is listed, so both belong to the same set of files.
      if (!seen.insert(name).second) continue;
      languages.push_back(
          {name, AlphabetName(files, langdata::FileInFolder(folder, name)), folder});
    }
  }
  return languages;
}

// Returns the exit status: 0 when the output was written, 1 when it was not, kUsageStatus for a
// usage error. The actions that are not handled here print nothing and take the same way out as
// the printed ones.
int RunInfoAction(const CommandLine& command, const langdata::SearchEnvironment& env,
                  platform::FileService& files, std::ostream& out, std::ostream& err) {
  switch (command.Action) {
    case CommandAction::Help:
      PrintHelp(out);
      break;
    case CommandAction::Version:
      PrintVersion(out);
      break;
    case CommandAction::List:
      PrintList(out, ListLanguages(env, files));
      break;
    case CommandAction::Usage:
      // Goes to the error stream, so output that is piped on holds no messages.
      err << command.Error << "\nTry 'tapir --help' for more information.\n";
      return kUsageStatus;
    case CommandAction::Train:
    case CommandAction::Report:
    case CommandAction::LessonPlan:  // needs the layout: main prints it
      break;
  }
  // Text may still sit in the buffer, where a full disk goes unnoticed; only after the flush does
  // the state of the stream tell whether it was all written.
  out.flush();
  if (out) return 0;
  err << "tapir: write error\n";
  return 1;
}

}  // namespace tapir::trainer
