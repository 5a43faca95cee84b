/*
 * Carries out the keys that arrive as a 0 followed by a scan code. HandleHotkey reads that second
 * byte, looks it up in a table and calls the matching Trainer member, which changes the trainer's
 * or the metronome's state and redraws what shows it. The help window instead holds practice up
 * until a key is pressed.
 */
#include <array>

#include "screen/beep.hpp"
#include "screen/cells.hpp"
#include "screen/framed_window.hpp"
#include "screen/keyboard_image.hpp"
#include "trainer/trainer.hpp"

namespace tapir::trainer {

namespace {

constexpr std::uint8_t kScanF1 = 59;
constexpr std::uint8_t kScanF2 = 60;
constexpr std::uint8_t kScanF3 = 61;
constexpr std::uint8_t kScanF4 = 62;
constexpr std::uint8_t kScanPgUp = 73;
constexpr std::uint8_t kScanPgDn = 81;

constexpr TextAttribute kHelpFrameColor = 31;  // white on blue
constexpr TextAttribute kHelpTextColor = 23;   // light grey on blue

struct HelpLine {
  const char* label;
  const char* description;
};

constexpr std::array<HelpLine, 5> kHelpLines{{
    {"  F1   ", "- This window"},
    {"  F2   ", "- Keyboard image HIDE/SHOW"},
    {"  F3   ", "- Metronome ON/OFF"},
    {"  PgUp ", "- Metronome temp UP"},
    {"  PgDn ", "- Metronome temp DOWN"},
}};

constexpr const char* kHelpVersionLine = "  Tapir version 2.91: 23 sept 2002";

}  // namespace

// The caller has read the 0 already. The scan code is taken even when no command matches it; left
// unread, it would come next as a typed letter.
void Trainer::HandleHotkey() {
  struct Command {
    std::uint8_t scan_code;
    void (Trainer::*action)();
  };
  static constexpr std::array<Command, 6> kCommands{{
      {kScanF1, &Trainer::ShowHelpWindow},
      {kScanF2, &Trainer::ToggleKeyboard},
      {kScanF3, &Trainer::ToggleMetronome},
      {kScanF4, &Trainer::ToggleHeatMap},
      {kScanPgUp, &Trainer::TempoUp},
      {kScanPgDn, &Trainer::TempoDown},
  }};
  const std::uint8_t scan_code = ports_.keyboard.ReadKey();
  for (const Command& command : kCommands) {
    if (command.scan_code == scan_code) {
      (this->*command.action)();
      return;
    }
  }
}

void Trainer::ShowHelpWindow() {
  platform::Console& console = ports_.console;
  screen::FramedWindow help_window;
  screen::OpenWindow(console, 22, 6, 36, 13, kHelpFrameColor, kHelpFrameColor, kHelpFrameColor,
                     screen::kDoubleLineFrame, "Help", help_window);
  console.WriteLine();
  for (const HelpLine& line : kHelpLines) {
    console.SetAttribute(kHelpFrameColor);
    console.Write(line.label);
    console.SetAttribute(kHelpTextColor);
    console.WriteLine(line.description);
    console.WriteLine();
  }
  console.WriteLine();
  console.SetAttribute(kHelpFrameColor);
  console.Write(kHelpVersionLine);
  screen::HideCursor(console);
  // A key with a scan code closes the window too. Its second byte is read here, so F2 closes the
  // window without toggling the keyboard image.
  if (WaitKey() == 0) ports_.keyboard.ReadKey();
  screen::ShowCursor(console);
  screen::CloseWindow(console, help_window);
}

void Trainer::ToggleKeyboard() {
  KeyboardVisible = !KeyboardVisible;
  DrawKeyboardNow();
}

// Only with the history on: without it F4 does nothing, as any key without a command.
void Trainer::ToggleHeatMap() {
  if (!History) return;
  HeatMap = !HeatMap;
  // While the image is hidden only the flag changes; DrawKeyboardNow heeds it at the next showing.
  if (KeyboardVisible) DrawKeyboardNow();
}

void Trainer::ToggleMetronome() {
  const bool on = !Metronome.MetronomeOn();
  Metronome.SetMetronomeOn(on);
  // Set rather than toggled, so that the click is off whenever this key has turned the beat on.
  KeyClick = !on;
  ports_.tone.KeepRunning(on);
  DrawLessonStatus();
}

// The period is the ticks from beat to beat, so a faster tempo is a smaller number: 9 becomes 8.
// At kFastestBeatPeriod it stays.
void Trainer::TempoUp() {
  const std::int16_t period = Metronome.BeatPeriod();
  if (period > metronome::kFastestBeatPeriod) {
    Metronome.SetBeatPeriod(static_cast<std::int16_t>(period - 1));
  }
  DrawLessonStatus();
}

void Trainer::TempoDown() {
  const std::int16_t period = Metronome.BeatPeriod();
  if (period < metronome::kSlowestBeatPeriod) {
    Metronome.SetBeatPeriod(static_cast<std::int16_t>(period + 1));
  } else {
    screen::Beep(ports_.tone, 10000, 500);
  }
  DrawLessonStatus();
}

}  // namespace tapir::trainer
