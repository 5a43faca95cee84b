// Tapir: builds the real machine (tone generator, terminal, timer thread) and runs the trainer.
// Every way out unwinds through here: the trainer removes its timer routine, the timer thread
// ends, the terminal is restored, the tone stops, and only then is a closing message printed, so
// it stays readable on the normal screen.

#include <cstdio>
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
#include "platform/std_random.hpp"
#include "platform/terminal/rgb_description.hpp"
#include "platform/terminal/terminal.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "platform/time_of_day.hpp"
#include "platform/video_memory.hpp"
#include "trainer/command_line.hpp"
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

[[noreturn]] void RunProgram(const std::vector<std::string>& arguments,
                             const tapir::trainer::ProgramEnvironment& environment,
                             tapir::platform::ToneOutputNotes& tone_notes) {
  using namespace tapir;
  // Before the data files are read: a signal or a hang-up ends their reading too.
  platform::InstallProgramSignals();
  // The language's code page decides how the terminal shows the cells and takes typed letters;
  // files in UTF-8 are refused before the terminal is taken over.
  platform::PosixFileService files;
  const langdata::DataLocation data =
      langdata::LocateData(trainer::LanguageNameFromArguments(arguments), environment.search,
                           langdata::OpensForReading(files));
  const std::string& language = data.LanguageBase;
  // A FIFO or a device is refused here already.
  langdata::CheckDataFiles(files, language, data.ColorFile);
  const platform::CodePage& page = langdata::LanguageCodePage(files, language);
  langdata::CheckLanguageEncoding(files, language, page);
  std::optional<langdata::LayoutChoice> layout =
      langdata::LayoutFromEnvironment(files, page, environment.layout);
  // Before the sound starts a thread, since it may set TERMINFO.
  platform::TerminalTypeChoice terminal_type(environment.terminal);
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
                           data, std::move(layout));
  trainer.Run();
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
  try {
    if (command.Action == trainer::CommandAction::Train) {
      RunProgram(command.LanguageArguments, environment, tone_notes);
    }
    platform::PosixFileService files;
    status = trainer::RunInfoAction(command, environment.search, files, std::cout, std::cerr);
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
  // A recording that stopped short is told after it; a session that went to its end then fails,
  // any other end keeps its own status.
  if (!tone_notes.recording_stop.empty()) {
    std::fprintf(stderr, "%s\n", tone_notes.recording_stop.c_str());
    if (status == 0) status = kRecordingStatus;
  }
  return status;
}
