#include "trainer/trainer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/program_exit.hpp"
#include "platform/time_of_day.hpp"
#include "support/fakes.hpp"
#include "support/language_files.hpp"
#include "support/memory_files.hpp"
#include "support/screen_picture.hpp"
#include "support/screen_text.hpp"

namespace tapir::trainer {
namespace {

constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kPgUp = 73, kPgDn = 81, kUp = 72;

using support::RowText;

// A language "t" of two letters whose every context continues with 'a' only, so each line is
// 80 times 'a'; its files are held by the in-memory file service.
class TrainerTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteLanguage("t"); }

  // The language's .alp and .gl4 under the base name.
  void WriteLanguage(const std::string& base) {
    files.Write(base + ".alp", support::AlphabetFile("ab"));
    files.Write(base + ".gl4", support::FourGramTable(3, support::Everywhere({0, 1, 0})));
  }

  void Start() {
    trainer.StartUp({"t"});
    trainer.ComposeAndShowLine();
  }
  // Reads the 0 byte as the main loop does, then lets the trainer handle the command key.
  void ReadCommandKey() {
    ASSERT_EQ(keyboard.ReadKey(), 0);
    trainer.HandleHotkey();
  }
  // Ticks the clock by `ticks` during every key wait.
  void TickDuringWaits(int ticks) {
    keyboard.before_read = [this, ticks](int) { timer.Tick(ticks); };
  }

  platform::VideoMemory video;
  platform::Console console{video};
  fakes::CountingDisplay display;
  fakes::ScriptedKeyboard keyboard;
  fakes::ManualTimer timer{1000};
  // The metronome's beats go to the speaker's timer routine face.
  fakes::RecordingToneGenerator beats;
  fakes::RecordingToneGenerator tone = [this] {
    fakes::RecordingToneGenerator foreground;
    foreground.timer_routine = &beats;
    return foreground;
  }();
  fakes::ScriptedRandom random;
  fakes::MemoryFileService files;
  // The manual timer serves as both the clock and the periodic timer.
  Trainer trainer{TrainerPorts{.video = video,
                               .console = console,
                               .display = display,
                               .keyboard = keyboard,
                               .clock = timer,
                               .timer = timer,
                               .tone = tone,
                               .random = random,
                               .files = files}};
};

TEST(LanguageNameTest, FirstRunOfTheArgumentsCaseKept) {
  struct Case {
    std::vector<std::string> arguments;
    const char* name;
  };
  const Case kCases[] = {
      {{}, "eng"}, {{"ENG", "XY"}, "ENG"}, {{"  de\tfr"}, "de"}, {{""}, "eng"}, {{"", "ru"}, "ru"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LanguageNameFromArguments(c.arguments), ShortString(c.name));
  }
}

TEST(TickDifferenceTest, MidnightIsCorrected) {
  EXPECT_EQ(TickDifference(100, 103), 3);
  EXPECT_EQ(TickDifference(7, 7), 0);
  EXPECT_EQ(TickDifference(platform::kTicksPerDay - 2, 3), 5);
}

TEST_F(TrainerTest, StartUpLaysOutTheScreen) {
  Start();
  EXPECT_EQ(timer.Routine(), &trainer.Metronome);
  EXPECT_EQ(RowText(video, 25), kBannerText);
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(video.Attr(c, 25), 9) << c;
  EXPECT_EQ(video.Char(10, 8), 0xDA);  // the keyboard image's corner
  EXPECT_EQ(RowText(video, 1), std::string(80, 'a'));
  EXPECT_EQ(video.Attr(1, 1), 15);
  EXPECT_EQ(console.ScreenColumn(), 1);
  EXPECT_EQ(console.ScreenRow(), 2);
}

TEST_F(TrainerTest, WrongKeyAtPositionOneStaysAndRecordsNoInterval) {
  Start();
  keyboard.Push("xa");
  keyboard.Push("b");  // wrong at position 2: panel not redrawn
  TickDuringWaits(2);
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  EXPECT_EQ(trainer.LineErrors, 2);
  EXPECT_EQ(trainer.ErrorTally[1], 2);  // counted against 'a'
  EXPECT_EQ(video.Char(1, 2), 'a');
  EXPECT_EQ(video.Attr(1, 2), 10);
  EXPECT_EQ(video.Char(2, 2), 'b');
  EXPECT_EQ(video.Attr(2, 2), 12);
  EXPECT_EQ(console.ScreenColumn(), 2);  // the wrong cell is written over next
  // Only the wrong key at position 2 was timed; the panel stays blank.
  EXPECT_EQ(trainer.IntervalStats.SampleCount, 1);
  EXPECT_EQ(RowText(video, 4, 30, 40), std::string(11, ' '));
  // The error beep, with no click for it; one click for the correct key.
  const std::vector<fakes::RecordingToneGenerator::Event> expected{
      {0, 1000}, {100, 0}, {100, 100}, {101, 0}, {101, 1000}, {201, 0}};
  EXPECT_EQ(tone.events, expected);
}

TEST_F(TrainerTest, PanelRedrawnFromThePositionAfterTheSecond) {
  Start();
  keyboard.Push("aab");
  TickDuringWaits(2);
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  EXPECT_EQ(RowText(video, 6, 30, 41), "errors   : 1");
  EXPECT_EQ(RowText(video, 4, 30, 47), "speed    : 546 sim");
}

TEST_F(TrainerTest, LineEndsAtTheEightiethCharacterOnlyWhenCorrect) {
  Start();
  keyboard.Push(std::string(79, 'a'));
  keyboard.Push("ba");
  trainer.KeystrokeLoop();
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(trainer.LineErrors, 1);
  EXPECT_EQ(RowText(video, 2), std::string(80, 'a'));
  // Waiting for Enter: letters and other keys are ignored.
  trainer.Metronome.SetTypingActive(false);
  keyboard.Push("abc\t\r");
  trainer.EndOfLineWait();
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(RowText(video, 3), std::string(80, ' '));
  // The next line shows in the after-errors colour, row 2 blanked.
  trainer.ComposeAndShowLine();
  EXPECT_EQ(video.Attr(1, 1), 11);
  EXPECT_EQ(RowText(video, 2), std::string(80, ' '));
  EXPECT_EQ(trainer.LineErrors, 0);
}

TEST_F(TrainerTest, SessionFiguresCoverEveryLineAndTheOneLeftUnfinished) {
  Start();
  TickDuringWaits(2);  // every wait 2 / 18.2 s: 546 characters a minute
  keyboard.Push("a");
  keyboard.Push("b");  // a wrong key: an error, its wait recorded, no character
  keyboard.Push(std::string(79, 'a'));
  trainer.KeystrokeLoop();
  trainer.Metronome.SetTypingActive(false);
  keyboard.Push("\r");
  trainer.EndOfLineWait();
  trainer.ComposeAndShowLine();
  keyboard.Push("aab\x1b");
  keyboard.Push("z");
  try {
    trainer.KeystrokeLoop();
    FAIL() << "no farewell";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), 0);
    EXPECT_EQ(exit.message(), "Tapir: 1 line, 82 characters at 546 characters a minute, 2 errors.");
  }
  // Every key but the first of each line was timed.
  EXPECT_EQ(trainer.Session.TimedKeys, 80u + 2u);
}

TEST_F(TrainerTest, LanguageAndColoursComeFromTheSearchPath) {
  // The language installed beside the program only; color.ini in the user's configuration and,
  // not used then, in the language's folder.
  const std::string folder = "/opt/tapir/share/tapir/";
  files.Remove("t.alp");
  files.Remove("t.gl4");
  WriteLanguage(folder + "t");
  files.Write("/home/u/.config/tapir/color.ini", "c\r\nc\r\n23\r\n");
  files.Write(folder + "color.ini", "c\r\nc\r\n31\r\n");
  Trainer located(
      TrainerPorts{.video = video,
                   .console = console,
                   .display = display,
                   .keyboard = keyboard,
                   .clock = timer,
                   .timer = timer,
                   .tone = tone,
                   .random = random,
                   .files = files},
      langdata::SearchEnvironment{.Home = "/home/u", .Executable = "/opt/tapir/bin/tapir"});
  located.StartUp({"t"});
  EXPECT_EQ(located.Data.LanguageBase, folder + "t");
  EXPECT_EQ(located.Alphabet.Name, ShortString("Test letters"));
  EXPECT_EQ(located.ColorSettings.ScreenColor, 23);
  located.ComposeAndShowLine();
  EXPECT_EQ(RowText(video, 1), std::string(80, 'a'));

  // Found nowhere: the table's two lines and the folders searched.
  Trainer lost(TrainerPorts{.video = video,
                            .console = console,
                            .display = display,
                            .keyboard = keyboard,
                            .clock = timer,
                            .timer = timer,
                            .tone = tone,
                            .random = random,
                            .files = files},
               langdata::SearchEnvironment{.Home = "/home/u", .XdgDataDirs = "/usr/share"});
  lost.StartUp({"t"});
  std::string message;
  try {
    lost.ComposeAndShowLine();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), 1);
    message = exit.message();
  }
  EXPECT_EQ(message,
            "File \"t.gl4\" not found or the incoming parameters is unsuitable..\n"
            "Tapir <language name, i.e. \"eng\">\n"
            "Folders searched: ., /home/u/.local/share/tapir, /usr/share/tapir");
}

TEST_F(TrainerTest, CommandKeys) {
  struct Case {
    const char* name;
    std::uint8_t scan_code;
    std::int16_t period_before;
    bool metronome_before;
    std::int16_t period_after;
    bool metronome_after;
    bool click_after;
    bool keyboard_after;
    std::vector<fakes::RecordingToneGenerator::Event> sound;
  };
  const Case kCases[] = {
      {"F2 hides", kF2, 18, false, 18, false, true, false, {}},
      {"F3 on", kF3, 18, false, 18, true, false, true, {}},
      {"F3 off", kF3, 18, true, 18, false, true, true, {}},
      {"PgUp", kPgUp, 18, false, 17, false, true, true, {}},
      {"PgUp at 4", kPgUp, 4, false, 3, false, true, true, {}},
      {"PgUp at 3 is silent", kPgUp, 3, true, 3, true, true, true, {}},
      {"PgDn", kPgDn, 35, false, 36, false, true, true, {}},
      {"PgDn at 36 warns", kPgDn, 36, false, 36, false, true, true, {{0, 10000}, {500, 0}}},
      {"F4 does nothing", kF4, 18, false, 18, false, true, true, {}},
      {"Up does nothing", kUp, 18, false, 18, false, true, true, {}},
  };
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    trainer.Metronome.SetBeatPeriod(c.period_before);
    trainer.Metronome.SetMetronomeOn(c.metronome_before);
    trainer.KeyClick = true;
    trainer.KeyboardVisible = true;
    tone.events.clear();
    tone.now_ms = 0;
    keyboard.Push(c.scan_code);
    trainer.HandleHotkey();
    EXPECT_TRUE(keyboard.Empty());
    EXPECT_EQ(trainer.Metronome.BeatPeriod(), c.period_after);
    EXPECT_EQ(trainer.Metronome.MetronomeOn(), c.metronome_after);
    EXPECT_EQ(trainer.KeyClick, c.click_after);
    EXPECT_EQ(trainer.KeyboardVisible, c.keyboard_after);
    if (c.scan_code == kF2) {
      EXPECT_EQ(video.Char(10, 8), ' ');  // rows 8 to 18 blanked
    }
    EXPECT_EQ(tone.events, c.sound);
  }
}

TEST_F(TrainerTest, TempoLimitsFromTheDefault) {
  Start();
  for (int i = 0; i < 20; ++i) keyboard.PushExtended(kPgUp);
  for (int i = 0; i < 20; ++i) ReadCommandKey();
  EXPECT_EQ(trainer.Metronome.BeatPeriod(), 3);
  EXPECT_TRUE(tone.events.empty());
  trainer.Metronome.SetBeatPeriod(18);
  for (int i = 0; i < 20; ++i) keyboard.PushExtended(kPgDn);
  for (int i = 0; i < 20; ++i) ReadCommandKey();
  EXPECT_EQ(trainer.Metronome.BeatPeriod(), 36);
  EXPECT_EQ(tone.events.size(), 4u);  // presses 19 and 20 warned
}

TEST_F(TrainerTest, BeatsSoundOnTheTimerRoutinesFaceAndKeysOnTheForegroundsFace) {
  Start();
  keyboard.PushExtended(kF3);
  ReadCommandKey();
  timer.Tick(18);
  keyboard.Push("a");
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  using Event = fakes::RecordingToneGenerator::Event;
  EXPECT_EQ(beats.events, (std::vector<Event>{{0, 1000}, {20, 0}}));
  EXPECT_TRUE(tone.events.empty());  // the key click is off while the metronome is on
  keyboard.PushExtended(kF3);
  ReadCommandKey();
  keyboard.Push("a");
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  EXPECT_EQ(tone.events, (std::vector<Event>{{0, 100}, {1, 0}}));
  EXPECT_EQ(beats.events.size(), 2u);
}

TEST_F(TrainerTest, HotkeysDuringTypingLeavePositionAndStatisticsAlone) {
  Start();
  TickDuringWaits(2);
  keyboard.Push("aa");
  keyboard.PushExtended(kF3);
  keyboard.PushExtended(kPgUp);
  keyboard.PushExtended(kF2);
  keyboard.PushExtended(kF2);
  keyboard.PushExtended(kF4);
  keyboard.Push("a");
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  EXPECT_EQ(trainer.LinePosition, 4);
  EXPECT_EQ(trainer.IntervalStats.SampleCount, 2);
  EXPECT_EQ(RowText(video, 2, 1, 4), "aaa ");
  EXPECT_EQ(console.ScreenColumn(), 4);
  // The third key was timed from its own wait, not from before the command keys.
  const stats::Extended interval = trainer.KeyInterval.ToExtended();
  EXPECT_EQ(trainer.IntervalStats.Sum, interval + interval);
}

TEST_F(TrainerTest, HelpWindowShowsTheKeysAndRestoresEverything) {
  Start();
  keyboard.Push("aa");
  TickDuringWaits(1);
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  const platform::VideoMemory before = video;
  const int column = console.ScreenColumn();
  const TextAttribute attribute = console.Attribute();

  keyboard.PushExtended(kF1);
  keyboard.PushExtended(kF1);  // closes the window, both bytes consumed
  bool seen = false;
  const int wait_in_window = keyboard.Reads() + 2;  // after the 0 byte and the scan code
  keyboard.before_read = [&](int reads) {
    if (reads != wait_in_window) return;
    seen = true;
    EXPECT_FALSE(console.CursorVisible());
    EXPECT_EQ(video.Char(22, 6), 0xC9);
    EXPECT_EQ(RowText(video, 6, 38, 43), " Help ");
    EXPECT_EQ(RowText(video, 8, 23, 43), "  F1   - This window ");
    EXPECT_EQ(RowText(video, 10, 23, 55), "  F2   - Keyboard image HIDE/SHOW");
    EXPECT_EQ(RowText(video, 16, 23, 43), "  PgDn - Metronome te");
    EXPECT_EQ(RowText(video, 19, 23, 56), "  Tapir version 2.91: 23 sept 2002");
    EXPECT_EQ(video.Attr(23, 8), 31);
    EXPECT_EQ(video.Attr(30, 8), 23);
    EXPECT_EQ(video.Attr(43, 8), 31);  // the rest of the row keeps the fill
  };
  keyboard.ReadKey();  // the 0 byte the main loop would have read
  trainer.HandleHotkey();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_TRUE(video.Bytes() == before.Bytes());
  EXPECT_TRUE(console.CursorVisible());
  EXPECT_EQ(console.ScreenColumn(), column);
  EXPECT_EQ(console.ScreenRow(), 2);
  EXPECT_EQ(console.Attribute(), attribute);
  EXPECT_EQ(console.LowerRight(), (platform::Corner{79, 24}));
}

TEST_F(TrainerTest, WrongKeyShowsAHiddenKeyboard) {
  Start();
  trainer.KeyboardVisible = false;
  keyboard.Push("b");
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  EXPECT_TRUE(trainer.KeyboardVisible);
  EXPECT_EQ(video.Char(10, 8), 0xDA);
}

TEST_F(TrainerTest, EscLeadsToTheFarewellScreen) {
  Start();
  keyboard.Push("a\x1b");
  keyboard.Push("z");
  try {
    trainer.KeystrokeLoop();
    FAIL() << "no farewell";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), 0);
    EXPECT_EQ(exit.message(), "Tapir: 0 lines, 1 character, 0 errors.");
  }
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_FALSE(trainer.Metronome.HookInstalled());
  EXPECT_EQ(timer.Routine(), timer.SystemRoutine());
  EXPECT_EQ(RowText(video, 1, 1, 68), kFarewellTitle);
  EXPECT_EQ(video.Attr(1, 1), 15);
  EXPECT_EQ(RowText(video, 3), std::string(80, ' '));
  EXPECT_EQ(RowText(video, 4, 1, 29), kFarewellAuthor);
  EXPECT_EQ(video.Attr(1, 4), 7);
}

TEST_F(TrainerTest, StartHelpAndFarewellScreensMatchTheirGoldenPictures) {
  Start();
  support::ExpectGoldenPicture(support::Picture(video), "start_screen");

  // The pictures are taken at the key waits: in the help window, then on the farewell screen.
  std::vector<std::string> pictures;
  keyboard.before_read = [&](int reads) {
    if (reads == 2 || reads == 4) pictures.push_back(support::Picture(video));
  };
  keyboard.PushExtended(kF1);
  keyboard.Push("x");  // closes the window
  ReadCommandKey();
  keyboard.Push("\x1b");
  keyboard.Push("z");
  EXPECT_THROW(trainer.KeystrokeLoop(), ProgramExit);
  ASSERT_EQ(pictures.size(), 2u);
  support::ExpectGoldenPicture(pictures[0], "help_window");
  support::ExpectGoldenPicture(pictures[1], "farewell_screen");
}

}  // namespace
}  // namespace tapir::trainer

namespace tapir::trainer {
namespace {

TEST(SessionSummaryTest, FiguresWithTheirSingularsAndAnEmptySession) {
  struct Case {
    SessionRecord session;
    const char* summary;
  };
  const Case kCases[] = {
      {{}, "Tapir: no lines typed."},
      {{12, 960, 14, 287, stats::Extended(60)},
       "Tapir: 12 lines, 960 characters at 287 characters a minute, 14 errors."},
      // 60 / (1.5 / 7) = 280.
      {{0, 7, 0, 7, stats::Extended(3) / stats::Extended(2)},
       "Tapir: 0 lines, 7 characters at 280 characters a minute, 0 errors."},
      // No wait recorded, or only waits of 0: no speed.
      {{1, 1, 1, 0, stats::Extended()}, "Tapir: 1 line, 1 character, 1 error."},
      {{0, 2, 0, 1, stats::Extended()}, "Tapir: 0 lines, 2 characters, 0 errors."},
      {{0, 0, 2, 1, stats::Extended(1) / stats::Extended(2)},
       "Tapir: 0 lines, 0 characters at 120 characters a minute, 2 errors."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.summary);
    EXPECT_EQ(SessionSummary(c.session), c.summary);
  }
}

}  // namespace
}  // namespace tapir::trainer
