#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "langdata/alphabet.hpp"
#include "langdata/generator.hpp"
#include "langdata/layout_choice.hpp"
#include "langdata/search_path.hpp"
#include "langdata/settings.hpp"
#include "lesson/lesson.hpp"
#include "lesson/lesson_history.hpp"
#include "lesson/lesson_settings.hpp"
#include "metronome/metronome.hpp"
#include "platform/code_page.hpp"
#include "platform/console.hpp"
#include "platform/history.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"
#include "platform/video_memory.hpp"
#include "screen/keyboard_image.hpp"
#include "stats/line_result.hpp"
#include "trainer/session.hpp"

namespace tapir::trainer {

// The machine as the trainer sees it; main hands in the real pieces, tests the fakes.
struct TrainerPorts {
  platform::VideoMemory& video;
  platform::Console& console;
  platform::Display& display;
  platform::Keyboard& keyboard;
  platform::TickClock& clock;
  platform::PeriodicTimer& timer;
  platform::ToneGenerator& tone;
  platform::RandomSource& random;
  platform::FileService& files;
};

// What the practice history is recorded with, when it is on.
struct HistoryRecording {
  platform::HistoryStore& store;
  const platform::HistoryClock& clock;
  const platform::CodePage& page;  // the language's, to record its letters in Unicode
  std::string language;            // the language's name as given
  std::string layout;              // TAPIR_LAYOUT's value, or "language" for the language's own
  // The history's keys so far, per letter awaited (byte of the code page), for F4's heat map.
  screen::KeyErrorTable earlier_keys{};
};

inline constexpr int kLineLength = 80;
inline constexpr std::uint8_t kPanelColumn = 30;
inline constexpr std::uint8_t kPanelRow = 4;

// The texts of the banner row and of the farewell screen.
extern const char kBannerText[];
extern const char* const kFarewellTitle;
extern const char* const kFarewellNotice;
extern const char* const kFarewellAuthor;
extern const char* const kFarewellEmail;
extern const char* const kFarewellWeb;

// The first run of characters above code 32 in the arguments, or "eng" when there is none;
// whole, however long, since it names files.
std::string LanguageNameFromArguments(const std::vector<std::string>& arguments);

// Ticks between two reads of the time-of-day count; a wait across midnight, where the count
// starts again from 0, is corrected by one day's ticks.
std::int32_t TickDifference(std::uint32_t before, std::uint32_t after);

// Lesson mode: the lines hold only the letters unlocked so far, and the screen shows the way.
struct LessonMode {
  lesson::LessonSettings settings;
  lesson::LessonHistory* history = nullptr;  // where the lesson's progress lives; not null
  lesson::LessonKey key;
  const platform::CodePage* page = &platform::kCodePage437;  // the language's
};

// The rows the lesson's status stands in, below the keyboard picture.
inline constexpr std::uint8_t kLessonLettersRow = 20;
inline constexpr std::uint8_t kLessonProgressRow = 21;

// What the command keys set, as they have left it.
struct PracticeSettings {
  bool KeyboardVisible = true;
  bool KeyClick = true;
  bool MetronomeOn = false;
  std::int16_t BeatPeriod = metronome::kDefaultBeatPeriod;
  friend bool operator==(const PracticeSettings&, const PracticeSettings&) = default;
};

// The trainer's run: every record lives here for the whole run.
class Trainer {
 public:
  // The language's files are those `data` names; `layout`, when given, is put over the
  // language's keyboard at start-up.
  Trainer(const TrainerPorts& ports, langdata::DataLocation data,
          std::optional<langdata::LayoutChoice> layout = std::nullopt,
          std::optional<LessonMode> lesson = std::nullopt);
  Trainer(const Trainer&) = delete;
  Trainer& operator=(const Trainer&) = delete;
  // Whatever way the run ends, the metronome's timer routine goes first.
  ~Trainer();

  // Start-up, then the line cycle for ever. Ends only by throwing ProgramExit: status 0 from the
  // farewell screen, others from the stops of what it calls (the data errors, a signal, ...).
  [[noreturn]] void Run();

  // The steps of the run: StartUp, then for every line ComposeAndShowLine, KeystrokeLoop and
  // EndOfLineWait. Esc in either of the last two leads to the farewell screen.
  void StartUp();
  // Composes the next line and shows it in the colour the line before's errors choose, then
  // starts the line's records afresh.
  void ComposeAndShowLine();
  // The line's keystrokes, until its last character is typed; returns the line's result, which
  // the session's figures then hold.
  stats::LineResult KeystrokeLoop();
  // Until Enter; the command keys work, other keys are ignored.
  void EndOfLineWait();
  // Reads the scan code after a 0 byte and carries out the command key.
  void HandleHotkey();

  // The line being typed so far; once it is done, its result until the next line starts.
  const stats::LineResult& CurrentLine() const { return Line; }
  PracticeSettings Settings() const;
  // The lesson, in lesson mode once started.
  const lesson::Lesson* Lesson() const { return LessonRun ? &*LessonRun : nullptr; }

  // Records the session, each line as it ends and each line left by Esc into the history; a
  // store that fails only stops the recording.
  void RecordHistory(const HistoryRecording& recording) {
    History.emplace(recording);
    KeyErrors = recording.earlier_keys;
  }
  // The first line is composed as if these letters (in the language's code page) had just been
  // missed once each.
  void DrillFirst(std::vector<std::uint8_t> letters) { FirstDrill = std::move(letters); }

 private:
  void RecordHistoryLine();
  // A key's distance from the nearest beat point, with the metronome on.
  std::optional<std::int32_t> BeatOffset() const;
  void ResetLineStats();
  [[noreturn]] void FailComposition(langdata::GeneratorFailure failure);
  void StartLesson();
  void AfterLessonLine();
  void DrawLessonStatus();
  [[noreturn]] void ExitScreen();
  std::uint8_t WaitKey();
  void DrawKeyboardNow();
  void ShowHelpWindow();
  void ToggleKeyboard();
  void ToggleMetronome();
  void ToggleHeatMap();
  void TempoUp();
  void TempoDown();

  TrainerPorts ports_;

  const langdata::DataLocation Data;
  // Another keyboard layout, put over the language's settings at start-up when set.
  const std::optional<langdata::LayoutChoice> Layout;
  langdata::Alphabet Alphabet;
  langdata::ErrorTally ErrorTally{};
  langdata::KeyTranslation KeyTranslation{};
  langdata::LanguageTexts LanguageTexts;
  langdata::ColorSettings ColorSettings;
  langdata::GeneratorState Generator;
  metronome::Metronome Metronome;

  ShortString PracticeLine;
  stats::LineResult Line;
  SessionRecord Session;  // the lines finished; one broken off joins at the farewell
  bool KeyClick = true;
  bool KeyboardVisible = true;

  std::optional<HistoryRecording> History;
  bool HistorySessionOpen = false;
  std::vector<platform::HistoryKey> LineKeys;  // the current line's keys, for the history

  std::vector<std::uint8_t> FirstDrill;
  bool HeatMap = false;               // F4: the keyboard picture shows the keys' error rates
  screen::KeyErrorTable KeyErrors{};  // the history's and this session's, per letter awaited

  const std::optional<LessonMode> LessonOptions;
  std::optional<lesson::Lesson> LessonRun;
  bool AwaitedMissed = false;  // a wrong key came while the awaited letter waits
};

}  // namespace tapir::trainer
