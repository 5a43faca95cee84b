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
#include "metronome/metronome.hpp"
#include "platform/console.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"
#include "platform/video_memory.hpp"
#include "stats/interval_stats.hpp"
#include "stats/real6.hpp"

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

// The first run of characters above code 32 in the arguments, or "eng" when there is none.
ShortString LanguageNameFromArguments(const std::vector<std::string>& arguments);

// Ticks between two reads of the time-of-day count; a wait across midnight, where the count
// starts again from 0, is corrected by one day's ticks.
std::int32_t TickDifference(std::uint32_t before, std::uint32_t after);

// What the whole session did, kept beside the records of the current line for the closing line.
struct SessionRecord {
  std::uint32_t Lines = 0;       // lines typed to their 80th character
  std::uint64_t Characters = 0;  // correct keystrokes
  std::uint64_t Errors = 0;      // wrong keystrokes
  std::uint64_t TimedKeys = 0;   // keystrokes whose wait was recorded (not those at position 1)
  stats::Extended Seconds;       // the sum of those waits
};

// The line left on the terminal after the farewell screen, e.g. "Tapir: 12 lines, 960 characters
// at 287 characters a minute, 14 errors." The speed is the panel's: 60 over the mean recorded
// wait, rounded; it is left out when no wait was recorded or all were 0.
std::string SessionSummary(const SessionRecord& session);

// The trainer's run: every record lives here for the whole run.
class Trainer {
 public:
  // The language's files are looked for on the search path that `search` gives.
  explicit Trainer(const TrainerPorts& ports, langdata::SearchEnvironment search = {});
  Trainer(const Trainer&) = delete;
  Trainer& operator=(const Trainer&) = delete;
  // Whatever way the run ends, the metronome's timer routine goes first.
  ~Trainer();

  // Start-up, then the line cycle for ever. Ends only by throwing ProgramExit: status 0 from the
  // farewell screen, others from the stops of the Parts called.
  [[noreturn]] void Run(const std::vector<std::string>& arguments);

  // Pieces of the run, public for tests.
  void StartUp(const std::vector<std::string>& arguments);
  void ComposeAndShowLine();
  void KeystrokeLoop();
  void EndOfLineWait();
  void ResetLineStats();
  [[noreturn]] void ExitScreen();
  // Reads the scan code after a 0 byte and carries out the command key.
  void HandleHotkey();

  // Run state.
  ShortString LanguageName{"eng"};
  ShortString PracticeLine;
  std::uint8_t LinePosition = 1;
  std::uint16_t LineErrors = 0;
  stats::Real6 KeyInterval;
  bool KeyClick = true;
  bool KeyboardVisible = true;

  SessionRecord Session;
  langdata::DataLocation Data;  // where the language's files and color.ini come from
  langdata::Alphabet Alphabet;
  langdata::ErrorTally ErrorTally{};
  langdata::KeyTranslation KeyTranslation{};
  langdata::LanguageTexts LanguageTexts;
  // Another keyboard layout, put over the language's settings at start-up when set.
  std::optional<langdata::LayoutChoice> Layout;
  langdata::ColorSettings ColorSettings;
  langdata::GeneratorState Generator;
  stats::IntervalStats IntervalStats;
  metronome::Metronome Metronome;

 private:
  std::uint8_t WaitKey();
  void DrawKeyboardNow();
  void ShowHelpWindow();
  void ToggleKeyboard();
  void ToggleMetronome();
  void TempoUp();
  void TempoDown();

  TrainerPorts ports_;
  langdata::SearchEnvironment search_;
};

}  // namespace tapir::trainer
