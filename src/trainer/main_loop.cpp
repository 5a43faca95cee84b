/*
 * Runs a practice session from loading the language to the farewell screen. After StartUp, Run
 * repeats three steps: compose and show a line, take keystrokes until it is typed, wait for Enter.
 * That loop has no exit of its own; Esc and a failed composition leave it by throwing ProgramExit.
 * Line, ErrorTally and LineKeys belong to the current line: the keystroke loop fills them, the
 * next composition draws on the errors, and ResetLineStats then clears them. The history and the
 * lesson are optional and are tested for where they are used.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "langdata/alphabet.hpp"
#include "langdata/generator.hpp"
#include "langdata/settings.hpp"
#include "platform/program_exit.hpp"
#include "platform/time_of_day.hpp"
#include "platform/utf8.hpp"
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
// The lesson's keys: dark grey, yellow on blue, light green, light red, yellow.
constexpr TextAttribute kLockedKeyColor = 8;
constexpr TextAttribute kNewestKeyColor = 0x1E;
constexpr TextAttribute kMasteredKeyColor = 10;
constexpr TextAttribute kMissedKeyColor = 12;
constexpr TextAttribute kLearningKeyColor = 14;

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
      // An alphabet without letters is reason enough for having no counts, so the message then
      // names the .alp file rather than the table's contexts.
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
// The 1 taken off is the terminating zero. The fixed text has 76 characters, so TAPIR_VERSION must
// have exactly 4, as "2.91" has; any other length stops the build until the spacing is adapted.
static_assert(sizeof(kBannerText) - 1 == 80, "the banner fills row 25 exactly");

const char* const kFarewellTitle =
    "Tapir v2.91 - symbiosis of keyboard trainer and higher mathematics..";
const char* const kFarewellNotice =
    "Tapir is free software by the Tapir developers. Thank you for practising!";
const char* const kFarewellAuthor = "Author : the Tapir developers";
const char* const kFarewellEmail = "E-mail : tapir@example.org";
const char* const kFarewellWeb = "Web    : https://tapir.example.org";

// Joins the arguments with spaces and takes the first word, "eng" when there is none. The
// arguments "" and " rus x" join to "  rus x " and give "rus".
std::string LanguageNameFromArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    line += argument;
    line += ' ';
  }
  // Without the cast, bytes above 127 would be negative where char is signed, and would pass for
  // separators.
  const auto is_separator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  const auto begin = std::find_if_not(line.begin(), line.end(), is_separator);
  if (begin == line.end()) return "eng";
  return std::string(begin, std::find_if(begin, line.end(), is_separator));
}

// Ticks from before to after, where the count starts again from 0 at midnight. Both must be below
// kTicksPerDay and less than a day apart. From kTicksPerDay - 3 to 5 the subtraction gives 8 -
// kTicksPerDay, which is negative, and adding the day makes it 8.
std::int32_t TickDifference(std::uint32_t before, std::uint32_t after) {
  std::int32_t difference = static_cast<std::int32_t>(after - before);
  if (difference < 0) difference += static_cast<std::int32_t>(platform::kTicksPerDay);
  return difference;
}

Trainer::Trainer(const TrainerPorts& ports, langdata::DataLocation data,
                 std::optional<langdata::LayoutChoice> layout, std::optional<LessonMode> lesson)
    : ports_(ports),
      Data(std::move(data)),
      Layout(std::move(layout)),
      Metronome(ports.timer, ports.tone.FromTimerRoutine()),
      LessonOptions(std::move(lesson)) {}

Trainer::~Trainer() {
  // The timer must not go on calling a routine whose trainer is gone, so an exception's unwinding
  // removes it here.
  if (Metronome.HookInstalled()) Metronome.RemoveMetronome();
  // A run that ends otherwise than through the farewell screen (a break, a signal) ends its
  // session here.
  if (HistorySessionOpen) History->store.EndSession(History->clock.Now());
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

// The order matters: ApplyLayout changes the texts and key translation that LoadSettings has
// filled, and StartLesson plans from the resulting key rows and the alphabet.
void Trainer::StartUp() {
  Metronome.InstallMetronome();
  langdata::LoadSettings(ports_.files, Data.LanguageBase, Data.ColorFile, KeyTranslation,
                         LanguageTexts, ColorSettings);
  if (Layout) langdata::ApplyLayout(*Layout, LanguageTexts, KeyTranslation);
  langdata::LoadAlphabet(ports_.files, Data.LanguageBase + ".alp", Alphabet);
  ResetLineStats();
  // Counts the drill's letters as if they had been mistyped, which hands them to the first
  // composition. It follows ResetLineStats, which would wipe the tally; Line itself still has no
  // errors.
  for (const std::uint8_t letter : FirstDrill) langdata::CountError(letter, Alphabet, ErrorTally);
  platform::Console& console = ports_.console;
  console.SetAttribute(ColorSettings.ScreenColor);
  console.ClearScreen();
  // After the screen is cleared, since a failure writes its message there, and before the keyboard
  // is drawn, whose colours depend on LessonRun.
  if (LessonOptions) StartLesson();
  DrawKeyboardNow();
  DrawLessonStatus();
  screen::WriteCells(ports_.video, 1, 25, ShortString(kBannerText));
  screen::FillAttr(ports_.video, 1, 25, kBannerColor, 80);
  ports_.display.Present();  // the screen stands while the first line is composed
  if (History) {
    std::string title;
    for (std::size_t i = 0; i < Alphabet.Name.size(); ++i) {
      platform::AppendUtf8(title, History->page.ToUnicode(Alphabet.Name[i]));
    }
    // When this gives false, practice goes on without keystrokes or lines being recorded. The
    // counts for the heat map are still kept, as they ask only for History.
    HistorySessionOpen = History->store.BeginSession({.Start = History->clock.Now(),
                                                      .Language = History->language,
                                                      .AlphabetTitle = std::move(title),
                                                      .Layout = History->layout,
                                                      .ProgramVersion = TAPIR_VERSION});
  }
}

// Does not return. Its callers go on to use the plan or the composed text without another test,
// relying on the throw.
void Trainer::FailComposition(langdata::GeneratorFailure failure) {
  // The message stands on the practice screen and again, with the same status, once the
  // terminal is restored.
  const std::vector<std::string> lines =
      GeneratorFailureLines(failure, Data, Alphabet, ports_.files);
  std::string message;
  for (const std::string& line : lines) {
    ports_.console.Write(line);
    ports_.console.WriteLine();
    // Newlines go between the lines only; main adds the last one when it prints the message.
    if (!message.empty()) message += '\n';
    message += line;
  }
  throw ProgramExit(1, message);
}

// The tally of the line just typed steers this one, and in a lesson Drill works on it first.
// Everything that looks back at the previous line has to come before the ResetLineStats at the
// end.
void Trainer::ComposeAndShowLine() {
  langdata::LetterSet letters;
  if (LessonRun) {
    letters = LessonRun->Letters();
    LessonRun->Drill(ErrorTally);
  }
  const langdata::GeneratedLine composed = langdata::GenerateLine(
      {.files = ports_.files,
       .table_file = Data.LanguageBase + ".gl4",
       .alphabet = Alphabet,
       .random = ports_.random},
      {.length = kLineLength, .errors = ErrorTally, .letters = letters}, Generator);
  if (composed.failure) FailComposition(*composed.failure);
  PracticeLine = composed.text;
  Metronome.SetTypingActive(true);
  platform::Console& console = ports_.console;
  // Line still holds the previous line's result here, so the colour tells how that one went.
  console.SetAttribute(stats::LineErrors(Line) == 0 ? ColorSettings.LineColor
                                                    : ColorSettings.LineColorAfterErrors);
  console.GotoXY(1, 1);
  console.Write(PracticeLine);
  console.ClearToEndOfLine();
  ResetLineStats();
}

stats::LineResult Trainer::KeystrokeLoop() {
  platform::Console& console = ports_.console;
  // The place of the awaited letter, counted from 1. A wrong key takes 1 off and the loop's end
  // adds it again, so the same letter is awaited: 5 becomes 4, then 5. After either branch p is
  // thus the number of letters typed right.
  int p = 1;
  for (;;) {
    // Drawn before the clocks are read, so that the time it takes is not counted as the user's
    // wait.
    ports_.display.Present();
    const std::uint32_t stalls = ports_.timer.Stalls();
    const std::uint32_t before = ports_.clock.Ticks();
    const std::int64_t before_us = History ? History->clock.MonotonicMicroseconds() : 0;
    std::uint8_t k = ports_.keyboard.ReadKey();
    const std::uint32_t after = ports_.clock.Ticks();
    const std::int64_t after_us = History ? History->clock.MonotonicMicroseconds() : 0;
    // A wait in which the program was stopped (Ctrl-Z, a debugger) is no typing interval.
    const bool stalled = ports_.timer.Stalls() != stalls;
    // Esc and 0 are tested as they come from the keyboard, before the translation, so the
    // language's key table has no say in them.
    if (k == kEsc) ExitScreen();
    // p is left alone and the next turn reads the clocks afresh, so neither the pause before a
    // hotkey nor the time spent in the help window enters the line's figures.
    if (k == 0) {
      HandleHotkey();
      continue;
    }
    // The wait for the first letter includes getting ready, so it is left out, also when that
    // letter is missed and typed again.
    if (p != 1 && !stalled) stats::LineAddWait(Line, TickDifference(before, after));
    k = langdata::TranslateKey(k, KeyTranslation);
    const std::uint8_t awaited = PracticeLine[static_cast<std::size_t>(p - 1)];
    // Counted under the letter that was awaited, not the one struck, and kept across lines for the
    // heat map.
    if (History) {
      screen::KeyErrors& errors = KeyErrors[awaited];
      ++errors.Keys;
      if (k != awaited) ++errors.Wrong;
    }
    if (HistorySessionOpen) {
      // Held within 32 bits, so a wait of more than about 71 minutes is stored as UINT32_MAX
      // instead of wrapping round.
      const std::int64_t wait_us = std::clamp<std::int64_t>(after_us - before_us, 0, UINT32_MAX);
      LineKeys.push_back(
          {.Expected = History->page.ToUnicode(awaited),
           .Typed = k == awaited ? std::nullopt
                                 : std::optional<char32_t>(History->page.ToUnicode(k)),
           .Timed = p != 1 && !stalled,
           .WaitTicks = static_cast<std::uint32_t>(TickDifference(before, after)),
           .WaitMicroseconds = static_cast<std::uint32_t>(wait_us),
           .BeatOffsetMicroseconds = BeatOffset()});
    }
    if (k == awaited) {
      if (LessonRun) {
        std::optional<std::uint32_t> wait;
        // The monotonic clock's wait where the history keeps it, else the ticks'.
        if (stalled) {
          // A wait that spans a stop tells nothing of the letter.
        } else if (p != 1 && History) {
          wait = static_cast<std::uint32_t>(
              std::clamp<std::int64_t>(after_us - before_us, 0, UINT32_MAX));
        } else if (p != 1) {
          // The long double factor comes before the division to keep fractions and avoid integer
          // overflow: 2148 ticks times a million would already exceed 32 signed bits.
          wait = static_cast<std::uint32_t>(TickDifference(before, after) * 1000000.0L /
                                            platform::kTicksPerSecond);
        }
        // Recorded once per letter, when it is at last typed right. AwaitedMissed tells whether it
        // was missed before that, so it is cleared only afterwards. The wait runs from the
        // previous key, be it a wrong one, and is empty for the first letter or after a stop.
        LessonRun->Record(awaited, {wait, AwaitedMissed});
      }
      AwaitedMissed = false;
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
      // Put straight into the video memory, which leaves the cursor where it is, so the right
      // letter will overwrite the wrong one.
      screen::PutChar(ports_.video, column, row, k);
      screen::PutAttr(ports_.video, column, row, ColorSettings.ErrorColor);
      ++Line.Errors;
      AwaitedMissed = true;
      langdata::CountError(awaited, Alphabet, ErrorTally);
      --p;
    }
    // Shown once two letters are typed right; until then there are hardly any intervals to give
    // figures for.
    if (p > 1) {
      stats::ShowPanel(kPanelColumn, kPanelRow, Line, LanguageTexts, ColorSettings, console);
    }
    // Reached only by a right key on the last letter, since a miss there has just lowered p.
    if (p == kLineLength) {
      Metronome.SetTypingActive(false);
      // Set before the line is added and recorded, as both take it in. ExitScreen reads it later
      // to tell that this line is in the session already.
      Line.Finished = true;
      Session = AddLine(Session, Line);
      if (LessonRun) AfterLessonLine();
      // The line's end is on the screen before it is written down.
      if (HistorySessionOpen) ports_.display.Present();
      RecordHistoryLine();
      if (LessonRun) LessonRun->KeepProgress();
      return Line;
    }
    ++p;
  }
}

// Hotkeys work here as well, and keys other than Esc and Enter are ignored. Line stays finished
// meanwhile, so leaving now neither records nor counts it a second time.
void Trainer::EndOfLineWait() {
  for (;;) {
    const std::uint8_t k = WaitKey();
    if (k == kEsc) ExitScreen();
    if (k == 0) HandleHotkey();
    if (k == kEnter) return;
  }
}

// Clears what belongs to one line. Session and KeyErrors are left alone, as they add up over the
// whole session.
void Trainer::ResetLineStats() {
  ports_.random.Reseed();
  Line = stats::LineResult{};  // no errors, the interval statistics reset
  ErrorTally.fill(0);
  AwaitedMissed = false;
  LineKeys.clear();
}

void Trainer::StartLesson() {
  const std::string table = Data.LanguageBase + ".gl4";
  std::optional<lesson::LessonPlan> plan = lesson::PlanFromTable(
      ports_.files, table, Alphabet, LanguageTexts.KeyRows, LanguageTexts.NumberRow);
  // No plan at all means the table could not be used; opening it again tells a missing file from
  // one that is too short.
  if (!plan) {
    std::unique_ptr<platform::File> file;
    const bool opens = ports_.files.Open(table, file) == 0;
    if (file) file->Close();
    FailComposition(opens ? langdata::GeneratorFailure::kTableTooShort
                          : langdata::GeneratorFailure::kTableNotOpened);
  }
  if (plan->letters.empty()) FailComposition(langdata::GeneratorFailure::kNoPositiveCount);
  LessonRun.emplace(std::move(*plan), LessonOptions->settings, *LessonOptions->page,
                    *LessonOptions->history, LessonOptions->key);
  // A period of 0 stands for no tempo kept, and the metronome's own setting then holds.
  if (const std::int16_t period = LessonRun->Progress().beat_period; period != 0) {
    Metronome.SetBeatPeriod(period);
  }
}

void Trainer::AfterLessonLine() {
  // The share is of all keys struck, not of the line's letters: 19 right and 1 wrong give 100 * 1
  // / 20 = 5 percent.
  const std::uint32_t keys = Line.Characters + Line.Errors;
  const double error_percent = keys == 0 ? 0 : 100.0 * Line.Errors / keys;
  std::optional<double> unevenness;
  if (const std::optional<std::int32_t> figure = stats::LineUnevenness(Line)) unevenness = *figure;
  const bool metronome_on = Metronome.MetronomeOn();
  // The lesson gets a tempo only while the metronome is on. It answers through
  // Progress().beat_period, which is then carried over to the metronome if it differs.
  LessonRun->AfterLine({.error_percent = error_percent, .unevenness = unevenness},
                       metronome_on ? std::optional(Metronome.BeatPeriod()) : std::nullopt);
  if (metronome_on && LessonRun->Progress().beat_period != Metronome.BeatPeriod()) {
    Metronome.SetBeatPeriod(LessonRun->Progress().beat_period);
  }
  // The finished line may have changed the letters' states, which the key colours show.
  DrawKeyboardNow();
  DrawLessonStatus();
}

// Does nothing without a lesson, so the hotkeys can call it freely. They do so in the middle of a
// line, hence the cursor is put back at the end: the next typed letter is written there.
void Trainer::DrawLessonStatus() {
  if (!LessonRun) return;
  platform::Console& console = ports_.console;
  const int column = console.CursorColumn();
  const int row = console.CursorRow();
  console.SetAttribute(ColorSettings.ScreenColor);
  console.GotoXY(1, kLessonLettersRow);
  console.Write(LessonRun->LettersRow(Metronome.MetronomeOn()
                                          ? std::optional(Metronome.BeatPeriod())
                                          : std::nullopt));
  console.ClearToEndOfLine();
  console.GotoXY(1, kLessonProgressRow);
  console.Write(LessonRun->ProgressRow());
  console.ClearToEndOfLine();
  console.GotoXY(column, row);
}

std::optional<std::int32_t> Trainer::BeatOffset() const {
  if (!Metronome.MetronomeOn()) return std::nullopt;
  // To the tick: the ticks since the last beat point, or before the next one when that is
  // nearer (a tie counts as after the beat).
  const int period = Metronome.BeatPeriod();
  const int since = Metronome.TicksSinceBeat();
  // With a period of 9, 4 ticks after the beat stay 4, while 5 become 5 - 9 = -4, a key struck
  // ahead of the next beat.
  const int ticks = 2 * since <= period ? since : since - period;
  return static_cast<std::int32_t>(
      std::lround(static_cast<long double>(ticks) * 1e6L / platform::kTicksPerSecond));
}

void Trainer::RecordHistoryLine() {
  // A line on which no letter key was struck leaves no record.
  if (!HistorySessionOpen || LineKeys.empty()) return;
  std::string text;
  for (std::size_t i = 0; i < PracticeLine.size(); ++i) {
    platform::AppendUtf8(text, History->page.ToUnicode(PracticeLine[i]));
  }
  History->store.RecordLine({.End = History->clock.Now(),
                             .Text = std::move(text),
                             .Finished = Line.Finished,
                             .Characters = Line.Characters,
                             .Errors = stats::LineErrors(Line),
                             .Speed = stats::LineSpeed(Line),
                             .Rhythm = stats::LineUnevenness(Line),
                             .Seconds = static_cast<double>(Line.Ticks) /
                                        static_cast<double>(platform::kTicksPerSecond),
                             .Ticks = Line.Ticks,
                             .MetronomeOn = Metronome.MetronomeOn(),
                             .MetronomeTempo = Metronome.BeatPeriod(),
                             .Keys = LineKeys});
  // Emptied once the record is made, so that another call stores nothing until more keys are
  // typed.
  LineKeys.clear();
}

// Does not return: it ends the session by throwing ProgramExit with status 0 and the summary,
// which main prints once the terminal is restored.
void Trainer::ExitScreen() {
  // A line left before its end is kept, unfinished; one typed to its end is in already.
  if (!Line.Finished) RecordHistoryLine();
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
  if (HistorySessionOpen) {
    // Cleared first, so that the destructor, which runs as the exception unwinds, does not end the
    // session again.
    HistorySessionOpen = false;
    History->store.EndSession(History->clock.Now());
  }
  // A line broken off counts with the keys typed so far; a finished one is in already.
  throw ProgramExit(0, SessionSummary(Line.Finished ? Session : AddLine(Session, Line)));
}

// Shows what has been drawn before blocking. A result of 0 means that a scan code is still to be
// read, which is left to the caller.
std::uint8_t Trainer::WaitKey() {
  ports_.display.Present();
  return ports_.keyboard.ReadKey();
}

void Trainer::DrawKeyboardNow() {
  // The heat map takes the place of the plain image and of the lesson's colours alike, so nothing
  // is drawn over it.
  if (HeatMap && KeyboardVisible) {
    screen::DrawKeyboardHeat(ports_.console, LanguageTexts, ColorSettings, KeyErrors);
    return;
  }
  screen::DrawKeyboard(ports_.console, KeyboardVisible, LanguageTexts, ColorSettings);
  // F4 may just have turned the heat map off, and its legend would otherwise stay on the screen.
  if (History) screen::ClearHeatLegend(ports_.console, ColorSettings);
  if (!LessonRun || !KeyboardVisible) return;
  // Locked keys dimmed, the newest letter highlighted, the others by their mastery.
  screen::ColourKeys(ports_.video, LanguageTexts,
                     [&](std::uint8_t key) -> std::optional<TextAttribute> {
                       const std::optional<lesson::KeyState> state = LessonRun->KeyStateOf(key);
                       // A key for which the lesson has no state keeps the colour DrawKeyboard
                       // gave it.
                       if (!state) return std::nullopt;
                       switch (*state) {
                         case lesson::KeyState::kLocked:
                           return kLockedKeyColor;
                         case lesson::KeyState::kNewest:
                           return kNewestKeyColor;
                         case lesson::KeyState::kMastered:
                           return kMasteredKeyColor;
                         case lesson::KeyState::kMissed:
                           return kMissedKeyColor;
                         case lesson::KeyState::kLearning:
                           return kLearningKeyColor;
                       }
                       return std::nullopt;
                     });
}

}  // namespace tapir::trainer
