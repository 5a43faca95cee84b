#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "langdata/alphabet.hpp"
#include "langdata/generator.hpp"
#include "langdata/settings.hpp"
#include "platform/program_exit.hpp"
#include "platform/time_of_day.hpp"
#include "screen/beep.hpp"
#include "screen/cells.hpp"
#include "screen/keyboard_image.hpp"
#include "stats/panel.hpp"
#include "trainer/trainer.hpp"

namespace tapir::trainer {

namespace {
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kEnter = 13;
constexpr TextAttribute kBannerColor = 9;
constexpr TextAttribute kFarewellColor = 7;
constexpr TextAttribute kFarewellTitleColor = 15;

// The last line of a missing table's message: where to see the languages there are.
constexpr std::string_view kListHint = "Try 'tapir --list' for the languages found.";

// The lines that tell why no line could be composed, as the user sees them.
std::vector<std::string> GeneratorFailureLines(langdata::GeneratorFailure failure,
                                               const langdata::DataLocation& data,
                                               const langdata::Alphabet& alphabet,
                                               platform::FileService& files) {
  const std::string table = "File \"" + data.LanguageBase + ".gl4\"";
  switch (failure) {
    case langdata::GeneratorFailure::kTableNotOpened: {
      std::vector<std::string> lines = {
          table + " not found or the incoming parameters is unsuitable..",
          "Tapir <language name, i.e. \"eng\">"};
      if (!data.Found && !data.Searched.empty()) {
        lines.push_back(langdata::SearchedFoldersLine(data.Searched));
      }
      if (!data.Found) lines.push_back(std::string(kListHint));
      return lines;
    }
    case langdata::GeneratorFailure::kTableTooShort:
      return {"ERROR!!!???"};
    case langdata::GeneratorFailure::kNoPositiveCount:
      if (alphabet.Count == 0) {
        const std::string alphabet_file = data.LanguageBase + ".alp";
        return {table + " gives no text: the alphabet \"" + alphabet_file + "\" " +
                langdata::WhyNoLetters(files, alphabet_file) + "."};
      }
      return {table + " gives no text: none of its contexts has a positive count."};
    case langdata::GeneratorFailure::kNoReachableCount:
      return {table + " gives no text: no context it leads to has a positive count."};
  }
  return {};
}

}  // namespace

// Exactly 80 characters: name, version (the project's, from the build) and the command keys.
const char kBannerText[] =
    " Tapir " TAPIR_VERSION
    "  | F1 Help | F2 Keyboard | F3 Metronome | PgUp/PgDn Tempo | Esc Quit";
static_assert(sizeof(kBannerText) - 1 == 80, "the banner fills row 25 exactly");

const char* const kFarewellTitle =
    "Tapir v2.91 - symbiosis of keyboard trainer and higher mathematics..";
const char* const kFarewellNotice =
    "Tapir is free software by the Tapir developers. Thank you for practising!";
const char* const kFarewellAuthor = "Author : the Tapir developers";
const char* const kFarewellEmail = "E-mail : tapir@example.org";
const char* const kFarewellWeb = "Web    : https://tapir.example.org";

std::string LanguageNameFromArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    line += argument;
    line += ' ';
  }
  const auto is_separator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  const auto begin = std::find_if_not(line.begin(), line.end(), is_separator);
  if (begin == line.end()) return "eng";
  return std::string(begin, std::find_if(begin, line.end(), is_separator));
}

std::int32_t TickDifference(std::uint32_t before, std::uint32_t after) {
  std::int32_t difference = static_cast<std::int32_t>(after - before);
  if (difference < 0) difference += static_cast<std::int32_t>(platform::kTicksPerDay);
  return difference;
}

Trainer::Trainer(const TrainerPorts& ports, langdata::DataLocation data,
                 std::optional<langdata::LayoutChoice> layout)
    : ports_(ports),
      Data(std::move(data)),
      Layout(std::move(layout)),
      Metronome(ports.timer, ports.tone.FromTimerRoutine()) {}

Trainer::~Trainer() {
  if (Metronome.HookInstalled()) Metronome.RemoveMetronome();
}

void Trainer::Run() {
  StartUp();
  for (;;) {
    ComposeAndShowLine();
    KeystrokeLoop();
    EndOfLineWait();
  }
}

PracticeSettings Trainer::Settings() const {
  return {.KeyboardVisible = KeyboardVisible,
          .KeyClick = KeyClick,
          .MetronomeOn = Metronome.MetronomeOn(),
          .BeatPeriod = Metronome.BeatPeriod()};
}

void Trainer::StartUp() {
  Metronome.InstallMetronome();
  langdata::LoadSettings(ports_.files, Data.LanguageBase, Data.ColorFile, KeyTranslation,
                         LanguageTexts, ColorSettings);
  if (Layout) langdata::ApplyLayout(*Layout, LanguageTexts, KeyTranslation);
  langdata::LoadAlphabet(ports_.files, Data.LanguageBase + ".alp", Alphabet);
  ResetLineStats();
  platform::Console& console = ports_.console;
  console.SetAttribute(ColorSettings.ScreenColor);
  console.ClearScreen();
  DrawKeyboardNow();
  screen::WriteCells(ports_.video, 1, 25, ShortString(kBannerText));
  screen::FillAttr(ports_.video, 1, 25, kBannerColor, 80);
  ports_.display.Present();  // the screen stands while the first line is composed
}

void Trainer::ComposeAndShowLine() {
  const langdata::GeneratedLine composed =
      langdata::GenerateLine({.files = ports_.files,
                              .table_file = Data.LanguageBase + ".gl4",
                              .alphabet = Alphabet,
                              .random = ports_.random},
                             {.length = kLineLength, .errors = ErrorTally}, Generator);
  if (composed.failure) {
    // The message stands on the practice screen and again, with the same status, once the
    // terminal is restored.
    const std::vector<std::string> lines =
        GeneratorFailureLines(*composed.failure, Data, Alphabet, ports_.files);
    std::string message;
    for (const std::string& line : lines) {
      ports_.console.Write(line);
      ports_.console.WriteLine();
      if (!message.empty()) message += '\n';
      message += line;
    }
    throw ProgramExit(1, message);
  }
  PracticeLine = composed.text;
  Metronome.SetTypingActive(true);
  platform::Console& console = ports_.console;
  console.SetAttribute(stats::LineErrors(Line) == 0 ? ColorSettings.LineColor
                                                    : ColorSettings.LineColorAfterErrors);
  console.GotoXY(1, 1);
  console.Write(PracticeLine);
  console.ClearToEndOfLine();
  ResetLineStats();
}

stats::LineResult Trainer::KeystrokeLoop() {
  platform::Console& console = ports_.console;
  int p = 1;
  for (;;) {
    ports_.display.Present();
    const std::uint32_t stalls = ports_.timer.Stalls();
    const std::uint32_t before = ports_.clock.Ticks();
    std::uint8_t k = ports_.keyboard.ReadKey();
    const std::uint32_t after = ports_.clock.Ticks();
    // A wait in which the program was stopped (Ctrl-Z, a debugger) is no typing interval.
    const bool stalled = ports_.timer.Stalls() != stalls;
    if (k == kEsc) ExitScreen();
    if (k == 0) {
      HandleHotkey();
      continue;
    }
    if (p != 1 && !stalled) stats::LineAddWait(Line, TickDifference(before, after));
    k = langdata::TranslateKey(k, KeyTranslation);
    const std::uint8_t awaited = PracticeLine[static_cast<std::size_t>(p - 1)];
    if (k == awaited) {
      ++Line.Characters;
      if (KeyClick) screen::Beep(ports_.tone, 100, 1);
      console.SetAttribute(ColorSettings.TypedColor);
      console.Write(k);
    } else {
      screen::Beep(ports_.tone, 1000, 100);
      if (!KeyboardVisible) {
        KeyboardVisible = true;
        DrawKeyboardNow();
      }
      const auto column = static_cast<std::uint8_t>(console.ScreenColumn());
      const auto row = static_cast<std::uint8_t>(console.ScreenRow());
      screen::PutChar(ports_.video, column, row, k);
      screen::PutAttr(ports_.video, column, row, ColorSettings.ErrorColor);
      ++Line.Errors;
      langdata::CountError(awaited, Alphabet, ErrorTally);
      --p;
    }
    if (p > 1) {
      stats::ShowPanel(kPanelColumn, kPanelRow, Line, LanguageTexts, ColorSettings, console);
    }
    if (p == kLineLength) {
      Metronome.SetTypingActive(false);
      Line.Finished = true;
      Session = AddLine(Session, Line);
      return Line;
    }
    ++p;
  }
}

void Trainer::EndOfLineWait() {
  for (;;) {
    const std::uint8_t k = WaitKey();
    if (k == kEsc) ExitScreen();
    if (k == 0) HandleHotkey();
    if (k == kEnter) return;
  }
}

void Trainer::ResetLineStats() {
  ports_.random.Reseed();
  Line = stats::LineResult{};  // no errors, the interval statistics reset
  ErrorTally.fill(0);
}

void Trainer::ExitScreen() {
  Metronome.RemoveMetronome();
  platform::Console& console = ports_.console;
  console.SetAttribute(kFarewellColor);
  console.ClearScreen();
  console.SetAttribute(kFarewellTitleColor);
  console.WriteLine(kFarewellTitle);
  console.WriteLine(kFarewellNotice);
  console.SetAttribute(kFarewellColor);
  console.WriteLine();
  console.WriteLine(kFarewellAuthor);
  console.WriteLine(kFarewellEmail);
  console.WriteLine(kFarewellWeb);
  WaitKey();
  // A line broken off counts with the keys typed so far; a finished one is in already.
  throw ProgramExit(0, SessionSummary(Line.Finished ? Session : AddLine(Session, Line)));
}

std::uint8_t Trainer::WaitKey() {
  ports_.display.Present();
  return ports_.keyboard.ReadKey();
}

void Trainer::DrawKeyboardNow() {
  screen::DrawKeyboard(ports_.console, KeyboardVisible, LanguageTexts, ColorSettings);
}

}  // namespace tapir::trainer
