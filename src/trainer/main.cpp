// Tapir: builds the real machine (tone generator, terminal, timer thread) and runs the trainer.
// Every way out unwinds through here: the trainer removes its timer routine, the timer thread
// ends, the terminal is restored, the tone stops, and only then is a closing message printed, so
// it stays readable on the normal screen.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "langdata/code_page_setting.hpp"
#include "langdata/layout_choice.hpp"
#include "langdata/settings.hpp"
#include "platform/audio/tone_output.hpp"
#include "platform/console.hpp"
#include "platform/posix/executable_path.hpp"
#include "platform/posix/posix_file_service.hpp"
#include "platform/posix/thread_timer.hpp"
#include "platform/program_exit.hpp"
#include "platform/sqlite/history_reader.hpp"
#include "platform/sqlite/sqlite_history_store.hpp"
#include "platform/sqlite/sqlite_lesson_history.hpp"
#include "platform/std_random.hpp"
#include "platform/terminal/rgb_description.hpp"
#include "platform/terminal/terminal.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "platform/time_of_day.hpp"
#include "platform/video_memory.hpp"
#include "trainer/command_line.hpp"
#include "trainer/report_command.hpp"
#include "trainer/lesson_mode.hpp"
#include "trainer/trainer.hpp"

namespace {

constexpr const char* kNoSoundDeviceLine =
    "Tapir: no sound device; clicks, beeps and the metronome were silent.";

// A beep's wait takes in the keys as they come, so that a flood is dropped as it arrives; the
// terminal is taken back from the tone generator, which outlives it, before it is restored.
class KeyboardServed {
 public:
  KeyboardServed(tapir::platform::ToneGenerator& tone, tapir::platform::Keyboard& keyboard)
      : tone_(tone) {
    tone_.ServeKeyboard(&keyboard);
  }
  ~KeyboardServed() { tone_.ServeKeyboard(nullptr); }
  KeyboardServed(const KeyboardServed&) = delete;
  KeyboardServed& operator=(const KeyboardServed&) = delete;

 private:
  tapir::platform::ToneGenerator& tone_;
};

const tapir::platform::SystemHistoryClock kHistoryClock;

[[noreturn]] void RunProgram(const tapir::trainer::CommandLine& command,
                             const tapir::trainer::ProgramEnvironment& environment,
                             tapir::platform::ToneOutputNotes& tone_notes,
                             tapir::platform::SqliteHistoryStore* history) {
  using namespace tapir;
  // Before the data files are read: a signal or a hang-up ends their reading too.
  platform::InstallProgramSignals();
  // The language's code page decides how the terminal shows the cells and takes typed letters;
  // files in UTF-8 are refused before the terminal is taken over.
  platform::PosixFileService files;
  const langdata::DataLocation data =
      langdata::LocateData(trainer::LanguageNameFromArguments(command.LanguageArguments),
                           environment.search, langdata::OpensForReading(files));
  const std::string& language = data.LanguageBase;
  // A FIFO or a device is refused here already.
  langdata::CheckDataFiles(files, language, data.ColorFile);
  const platform::CodePage& page = langdata::LanguageCodePage(files, language);
  langdata::CheckLanguageEncoding(files, language, page);
  std::optional<langdata::LayoutChoice> layout =
      langdata::LayoutFromEnvironment(files, page, environment.layout);
  // Before the sound starts a thread, since it may set TERMINFO.
  platform::TerminalTypeChoice terminal_type(environment.terminal);
  // Lessons: their progress is kept per language and layout; starting over is asked first,
  // before the terminal is taken over.
  lesson::NoLessonHistory no_lesson_history;
  std::optional<platform::SqliteLessonHistory> kept_lessons;
  if (history != nullptr) kept_lessons.emplace(*history, kHistoryClock);
  lesson::LessonHistory& lesson_history =
      kept_lessons ? static_cast<lesson::LessonHistory&>(*kept_lessons) : no_lesson_history;
  std::optional<trainer::LessonMode> lesson;
  if (command.Learn) {
    lesson =
        trainer::LessonMode{.settings = environment.lesson,
                            .history = &lesson_history,
                            .key = {trainer::LanguageNameFromArguments(command.LanguageArguments),
                                    trainer::LessonLayoutName(environment.layout)},
                            .page = &page};
    if (command.Reset) {
      if (!trainer::ConfirmLessonReset(std::cin, std::cout, lesson->key,
                                       lesson_history.LoadProgress(lesson->key))) {
        throw ProgramExit(0, "Tapir: the lessons were kept as they were.");
      }
      lesson_history.ResetProgress(lesson->key);
    }
  }
  // So is a sound file that cannot be recorded to.
  const std::unique_ptr<platform::ToneGenerator> tone =
      platform::OpenToneOutput(environment.sound, tone_notes);
  platform::VideoMemory video;
  platform::Console console(video);
  platform::NcursesTerminal terminal(video, console, terminal_type.Environment(), page);
  terminal_type.RemoveFolder();  // curses has read the description
  const KeyboardServed served(*tone, terminal);
  platform::TimeOfDayCounter time_of_day(platform::TicksSinceMidnight());
  platform::ThreadTimer timer(&time_of_day);
  platform::CurrentTicks current_ticks(timer, time_of_day);
  platform::StdRandom random;
  // The terminal serves as both the display and the keyboard, the timer's own time-of-day count,
  // caught up at every read, as the clock.
  trainer::Trainer trainer(trainer::TrainerPorts{.video = video,
                                                 .console = console,
                                                 .display = terminal,
                                                 .keyboard = terminal,
                                                 .clock = current_ticks,
                                                 .timer = timer,
                                                 .tone = *tone,
                                                 .random = random,
                                                 .files = files},
                           data, std::move(layout), std::move(lesson));
  const std::string language_name = trainer::LanguageNameFromArguments(command.LanguageArguments);
  // A letter of the history in the language's code page; 0 for one it does not hold.
  const auto byte_of = [&page](char32_t letter) {
    for (int byte = 1; byte < 256; ++byte) {
      if (page.ToUnicode(static_cast<std::uint8_t>(byte)) == letter) {
        return static_cast<std::uint8_t>(byte);
      }
    }
    return std::uint8_t{0};
  };
  if (history != nullptr && environment.settings.DrillWeakest) {
    std::vector<std::uint8_t> letters;
    for (const char32_t letter : history->WeakestLettersOf(language_name)) {
      if (const std::uint8_t byte = byte_of(letter); byte != 0) letters.push_back(byte);
    }
    trainer.DrillFirst(std::move(letters));
  }
  if (history != nullptr) {
    screen::KeyErrorTable earlier{};
    for (const auto& [letter, keys] : history->LetterKeyCountsOf(language_name)) {
      if (const std::uint8_t byte = byte_of(letter); byte != 0) {
        earlier[byte] = {static_cast<std::uint32_t>(keys.Keys),
                         static_cast<std::uint32_t>(keys.Wrong)};
      }
    }
    trainer.RecordHistory({.store = *history,
                           .clock = kHistoryClock,
                           .page = page,
                           .language = language_name,
                           .layout = trainer::LessonLayoutName(environment.layout),
                           .earlier_keys = earlier});
  }
  trainer.Run();
}

// This moment with the local time's offset from UTC.
tapir::platform::HistoryTime Now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return {ms, static_cast<std::int32_t>(local.tm_gmtoff / 60)};
}

int RunReport(const tapir::trainer::CommandLine& command,
              const tapir::trainer::ProgramEnvironment& environment) {
  using namespace tapir;
  platform::PosixFileService files;
  const trainer::HistoryOpener open = [](const std::string& path, std::string& error) {
    return std::unique_ptr<platform::HistorySource>(platform::SqliteHistoryReader::Open(path, error));
  };
  return trainer::RunReport(command, environment, files, open,
                            {.terminal = isatty(STDOUT_FILENO) == 1, .now = Now()}, std::cout,
                            std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tapir;
  const trainer::CommandLine command =
      trainer::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const trainer::ProgramEnvironment environment =
      trainer::ReadProgramEnvironment(platform::ExecutablePath());
  int status = 0;
  std::string message;
  platform::ToneOutputNotes tone_notes;
  std::unique_ptr<platform::SqliteHistoryStore> history;
  try {
    // A fault of the settings stops the run, or the report, before anything is taken over.
    if ((command.Action == trainer::CommandAction::Train ||
         command.Action == trainer::CommandAction::Report) &&
        !environment.settings_error.empty()) {
      throw ProgramExit(trainer::kUsageStatus, environment.settings_error);
    }
    if (command.Action == trainer::CommandAction::Train) {
      // The history is opened (and SQLite loaded) only when it is on; a failure is told at the
      // end.
      // Lessons keep the history on for their sessions.
      const std::optional<std::string>& database =
          command.Learn && !environment.history ? environment.lesson_history : environment.history;
      if (database) history = std::make_unique<platform::SqliteHistoryStore>(*database);
      RunProgram(command, environment, tone_notes, history.get());
    }
    if (command.Action == trainer::CommandAction::Report) return RunReport(command, environment);
    platform::PosixFileService files;
    if (command.Action == trainer::CommandAction::LessonPlan) {
      status = trainer::PrintLessonPlan(command.LanguageArguments, environment, files, std::cout,
                                        std::cerr);
    } else {
      status = trainer::RunInfoAction(command, environment.search, files, std::cout, std::cerr);
    }
  } catch (const ProgramExit& exit) {
    status = exit.status();
    message = exit.message();
  } catch (const std::bad_alloc&) {
    status = kOutOfMemoryStatus;
    message = kOutOfMemoryMessage;
  } catch (const std::exception& error) {
    // Anything else (a thread that cannot be started, for one) still ends through the restore.
    status = 1;
    message = std::string("Tapir: ") + error.what();
  } catch (...) {
    status = 1;
    message = "Tapir: unexpected error";
  }
  // A normal end's closing line is the session's figures, the program's output; any other is a
  // diagnostic.
  if (!message.empty()) std::fprintf(status == 0 ? stdout : stderr, "%s\n", message.c_str());
  // Sound that was wanted and never heard is told after it, on a line of its own, as part of
  // the session's account: the status stays.
  if (tone_notes.no_device) {
    std::fprintf(stdout, "%s\n", kNoSoundDeviceLine);
    std::fflush(stdout);
  }
  // A practice history that could not be kept is told too, and changes nothing else.
  if (history) {
    if (const std::string line = platform::HistoryFailureLine(*history); !line.empty()) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  // A recording that stopped short is told after it; a session that went to its end then fails,
  // any other end keeps its own status.
  if (!tone_notes.recording_stop.empty()) {
    std::fprintf(stderr, "%s\n", tone_notes.recording_stop.c_str());
    if (status == 0) status = kRecordingStatus;
  }
  return status;
}
