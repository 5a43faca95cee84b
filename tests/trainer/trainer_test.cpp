#include "trainer/trainer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_exit.hpp"
#include "platform/time_of_day.hpp"
#include "stats/line_result.hpp"
#include "support/fakes.hpp"
#include "support/language_files.hpp"
#include "support/memory_files.hpp"
#include "support/memory_history.hpp"
#include "support/screen_picture.hpp"
#include "support/screen_text.hpp"

namespace tapir::trainer {

void PrintTo(const PracticeSettings& s, std::ostream* os) {
  *os << "{keyboard " << s.KeyboardVisible << ", click " << s.KeyClick << ", metronome "
      << s.MetronomeOn << ", period " << s.BeatPeriod << "}";
}

namespace {

constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kPgUp = 73, kPgDn = 81, kUp = 72;

using support::RowText;

// A language "t" of two letters in the current folder, whose every context continues with 'a'
// or 'b' alike: the scripted random source's draws of 0 pick 'a', so each line is 80 times 'a'
// unless a test scripts other draws. Its files are held by the in-memory file service.
class TrainerTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteLanguage("t"); }

  // The language's .alp and .gl4 under the base name.
  void WriteLanguage(const std::string& base, std::string_view letters = "ab") {
    files.Write(base + ".alp", support::AlphabetFile(letters));
    files.Write(base + ".gl4", support::FourGramTable(3, support::Everywhere({0, 1, 1})));
  }

  void Start(Trainer& t) {
    t.StartUp();
    t.ComposeAndShowLine();
  }
  void Start() { Start(trainer); }
  // Reads the 0 byte as the main loop does, then lets the trainer handle the command key.
  void ReadCommandKey(Trainer& t) {
    ASSERT_EQ(keyboard.ReadKey(), 0);
    t.HandleHotkey();
  }
  void Press(Trainer& t, std::uint8_t scan_code, int times = 1) {
    for (int i = 0; i < times; ++i) {
      keyboard.PushExtended(scan_code);
      ReadCommandKey(t);
    }
  }
  void Press(std::uint8_t scan_code, int times = 1) { Press(trainer, scan_code, times); }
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
  const TrainerPorts ports{.video = video,
                           .console = console,
                           .display = display,
                           .keyboard = keyboard,
                           .clock = timer,
                           .timer = timer,
                           .tone = tone,
                           .random = random,
                           .files = files};
  // Where main finds a language of the current folder.
  const langdata::DataLocation here{.LanguageBase = "t",
                                    .LanguageFolder = ".",
                                    .ColorFile = "color.ini",
                                    .Found = true,
                                    .Searched = {}};
  Trainer trainer{ports, here};
};

TEST(LanguageNameTest, FirstRunOfTheArgumentsCaseKept) {
  struct Case {
    std::vector<std::string> arguments;
    const char* name;
  };
  // A path names files, not a text on the screen: it is kept whole.
  const std::string long_path = "/" + std::string(200, 'd') + "/" + std::string(200, 'l');
  const Case kCases[] = {
      {{}, "eng"},   {{"ENG", "XY"}, "ENG"}, {{"  de\tfr"}, "de"},
      {{""}, "eng"}, {{"", "ru"}, "ru"},     {{long_path}, long_path.c_str()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LanguageNameFromArguments(c.arguments), c.name);
  }
}

TEST(TickDifferenceTest, MidnightIsCorrected) {
  EXPECT_EQ(TickDifference(100, 103), 3);
  EXPECT_EQ(TickDifference(7, 7), 0);
  EXPECT_EQ(TickDifference(platform::kTicksPerDay - 2, 3), 5);
}

// What the start screen shows is its golden picture's (the last test).
TEST_F(TrainerTest, StartUpPutsTheMetronomeInFrontAndTheCursorUnderTheLine) {
  Start();
  EXPECT_NE(timer.Routine(), timer.SystemRoutine());  // the metronome's, in front
  EXPECT_EQ(console.ScreenColumn(), 1);
  EXPECT_EQ(console.ScreenRow(), 2);
}

TEST_F(TrainerTest, WrongKeyAtPositionOneStaysAndRecordsNoInterval) {
  Start();
  keyboard.Push("xa");
  keyboard.Push("b");  // wrong at position 2: panel not redrawn
  TickDuringWaits(2);
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  EXPECT_EQ(trainer.CurrentLine().Errors, 2u);
  EXPECT_EQ(trainer.CurrentLine().Characters, 1u);
  EXPECT_EQ(video.Char(1, 2), 'a');
  EXPECT_EQ(video.Attr(1, 2), 10);
  EXPECT_EQ(video.Char(2, 2), 'b');
  EXPECT_EQ(video.Attr(2, 2), 12);
  EXPECT_EQ(console.ScreenColumn(), 2);  // the wrong cell is written over next
  // Only the wrong key at position 2 was timed; the panel stays blank.
  EXPECT_EQ(trainer.CurrentLine().Intervals.SampleCount, 1);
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
  const stats::LineResult line = trainer.KeystrokeLoop();
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(line.Characters, 80u);
  EXPECT_EQ(line.Errors, 1u);
  EXPECT_TRUE(line.Finished);
  EXPECT_EQ(RowText(video, 2), std::string(80, 'a'));
  // Waiting for Enter: letters and other keys are ignored, and the metronome switched on stays
  // silent.
  keyboard.PushExtended(kF3);
  keyboard.Push("abc\t\r");
  TickDuringWaits(18);
  trainer.EndOfLineWait();
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_TRUE(trainer.Settings().MetronomeOn);
  EXPECT_TRUE(beats.events.empty());
  EXPECT_EQ(RowText(video, 3), std::string(80, ' '));
  // The next line, row 2 blanked.
  trainer.ComposeAndShowLine();
  EXPECT_EQ(RowText(video, 2), std::string(80, ' '));
  EXPECT_EQ(trainer.CurrentLine().Errors, 0u);
}

TEST_F(TrainerTest, LineColourTellsWhetherTheLineBeforeHadErrors) {
  struct Case {
    const char* name;
    std::string keys;  // the line before, typed to its end
    int colour;
  };
  const Case kCases[] = {
      {"an error", "b" + std::string(80, 'a'), 11},
      {"none after a line with errors", std::string(80, 'a'), 15},
  };
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    keyboard.Push(c.keys);
    trainer.KeystrokeLoop();
    keyboard.Push("\r");
    trainer.EndOfLineWait();
    trainer.ComposeAndShowLine();
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(video.Attr(column, 1), c.colour) << column;
    }
  }
}

TEST_F(TrainerTest, SessionFiguresCoverEveryLineAndTheOneLeftUnfinished) {
  Start();
  TickDuringWaits(2);  // every wait 2 / 18.2 s: 546 characters a minute
  keyboard.Push("a");
  keyboard.Push("b");  // a wrong key: an error, its wait recorded, no character
  keyboard.Push(std::string(79, 'a'));
  // Every key but the first was timed, the wrong one too.
  const stats::LineResult first = trainer.KeystrokeLoop();
  EXPECT_EQ(first.Intervals.SampleCount, 80);
  EXPECT_EQ(first.Ticks, 160);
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
  EXPECT_EQ(trainer.CurrentLine().Intervals.SampleCount, 2);
  EXPECT_FALSE(trainer.CurrentLine().Finished);
}

TEST_F(TrainerTest, LanguageAndColoursComeFromWhereTheyWereFound) {
  // The language installed beside the program only, with letters of its own; color.ini in the
  // user's configuration and, not used then, in the language's folder.
  const std::string folder = "/opt/tapir/share/tapir/";
  files.Remove("t.alp");
  files.Remove("t.gl4");
  WriteLanguage(folder + "t", "xy");
  files.Write("/home/u/.config/tapir/color.ini", "c\r\nc\r\n23\r\n");
  files.Write(folder + "color.ini", "c\r\nc\r\n31\r\n");
  const auto locate = [this](const langdata::SearchEnvironment& search) {
    return langdata::LocateData("t", search, langdata::OpensForReading(files));
  };
  Trainer located(ports, locate({.Home = "/home/u", .Executable = "/opt/tapir/bin/tapir"}));
  Start(located);
  EXPECT_EQ(RowText(video, 1), std::string(80, 'x'));
  EXPECT_EQ(video.Attr(1, 3), 23);  // the screen cleared in the user's ScreenColor

  // Found nowhere: the table's two lines, the folders searched and where to see the languages.
  Trainer lost(ports, locate({.Home = "/home/u", .XdgDataDirs = "/usr/share"}));
  lost.StartUp();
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
            "Folders searched: ., /home/u/.local/share/tapir, /usr/share/tapir\n"
            "Try 'tapir --list' for the languages found.");
}

TEST_F(TrainerTest, ErrorsWeightTheNextLineByTheLettersAwaited) {
  // With 'a' missed twice its factor is 15 against b's 1: the draws 0.9 and 0.95 of a total of
  // 16 pick 'a', then 'b'. With one error, or three, or none, the pair would read otherwise.
  Start();
  keyboard.Push("bb");  // two wrong keys where 'a' is awaited
  keyboard.Push(std::string(80, 'a'));
  trainer.KeystrokeLoop();
  keyboard.Push("\r");
  trainer.EndOfLineWait();
  random.uniform = {0.9, 0.95};
  trainer.ComposeAndShowLine();
  EXPECT_EQ(RowText(video, 1, 1, 3), "aba");
  // A line typed without errors leaves the letters even again: 0.9 of 2 picks 'b'.
  keyboard.Push("ab");
  keyboard.Push(std::string(78, 'a'));
  trainer.KeystrokeLoop();
  keyboard.Push("\r");
  trainer.EndOfLineWait();
  random.uniform = {0.9, 0.95};
  trainer.ComposeAndShowLine();
  EXPECT_EQ(RowText(video, 1, 1, 3), "bba");
}

TEST_F(TrainerTest, LineThatCannotBeComposedEndsWithItsMessageOnTheScreenAndAfter) {
  const std::string kNotFound =
      "File \"t.gl4\" not found or the incoming parameters is unsuitable..\n"
      "Tapir <language name, i.e. \"eng\">";
  const std::string kNoText = "File \"t.gl4\" gives no text: ";
  struct Case {
    const char* name;
    std::string alphabet;  // empty: no alphabet file
    std::string table;     // empty: no table
    std::string message;
    bool alphabet_folder = false;  // a folder stands where the alphabet should
  };
  const Case kCases[] = {
      {"no table", support::AlphabetFile("ab"), "", kNotFound},
      // From (0,0,0) the contexts ending in a lie beyond the tenth record.
      {"short table", support::AlphabetFile("ab"),
       support::FourGramTable(3, support::Everywhere({0, 1, 0}), 10), "ERROR!!!???"},
      {"table of zeros", support::AlphabetFile("ab"),
       support::FourGramTable(3, support::Everywhere({0, 0, 0})),
       kNoText + "none of its contexts has a positive count."},
      {"no alphabet", "", support::FourGramTable(1, support::Everywhere({0})),
       kNoText + "the alphabet \"t.alp\" is missing or empty."},
      {"an alphabet that cannot be read", "", support::FourGramTable(1, support::Everywhere({0})),
       kNoText + "the alphabet \"t.alp\" is unreadable: " + std::strerror(EISDIR) + ".", true},
      // (0,0,0), with the sums (5, -5, -5), always chooses the space; only (1,1,1) gives a letter.
      {"a walk caught in a circle", support::AlphabetFile("ab"),
       support::FourGramTable(3,
                              [](unsigned a, unsigned b, unsigned c, unsigned x) -> std::int32_t {
                                if (a + b + c == 0) return x == 0 ? 5 : x == 1 ? -10 : 0;
                                return a == 1 && b == 1 && c == 1 && x == 1;
                              }),
       kNoText + "no context it leads to has a positive count."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    files.Remove("t.alp");
    files.Remove("t.gl4");
    if (!c.alphabet.empty()) files.Write("t.alp", c.alphabet);
    if (c.alphabet_folder) files.MakeDirectory("t.alp");
    if (!c.table.empty()) files.Write("t.gl4", c.table);
    Trainer failing(ports, here);
    failing.StartUp();
    console.SetAttribute(0x1F);
    console.GotoXY(1, 5);
    int status = -1;
    std::string message;
    try {
      failing.ComposeAndShowLine();
    } catch (const ProgramExit& exit) {
      status = exit.status();
      message = exit.message();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, c.message);
    // Written through the console too: each line on its own row from the cursor on, in its
    // attribute.
    std::string shown;
    int row = 5;
    for (; row <= 25 && video.Attr(1, row) == 0x1F; ++row) {
      const std::string text = RowText(video, row);
      if (row > 5) shown += '\n';
      shown += text.substr(0, text.find_last_not_of(' ') + 1);
    }
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(console.CursorRow(), row);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

TEST_F(TrainerTest, CommandKeys) {
  struct Case {
    const char* name;
    // Pressed first, from the settings at start-up: F3 when asked, then a tempo key so many times.
    bool metronome_before;
    std::uint8_t tempo_key_before;
    int tempo_presses_before;
    std::uint8_t scan_code;
    PracticeSettings after;
    std::vector<fakes::RecordingToneGenerator::Event> sound;
  };
  const std::vector<fakes::RecordingToneGenerator::Event> kWarning{{0, 10000}, {500, 0}};
  const Case kCases[] = {
      {"F2 hides", false, kPgUp, 0, kF2, {false, true, false, 18}, {}},
      {"F3 on", false, kPgUp, 0, kF3, {true, false, true, 18}, {}},
      {"F3 off", true, kPgUp, 0, kF3, {true, true, false, 18}, {}},
      {"PgUp", false, kPgUp, 0, kPgUp, {true, true, false, 17}, {}},
      {"PgUp at 4", false, kPgUp, 14, kPgUp, {true, true, false, 3}, {}},
      {"PgUp at 3 is silent", true, kPgUp, 15, kPgUp, {true, false, true, 3}, {}},
      {"PgDn", false, kPgDn, 17, kPgDn, {true, true, false, 36}, {}},
      {"PgDn at 36 warns", false, kPgDn, 18, kPgDn, {true, true, false, 36}, kWarning},
      {"F4 does nothing", false, kPgUp, 0, kF4, {true, true, false, 18}, {}},
      {"Up does nothing", false, kPgUp, 0, kUp, {true, true, false, 18}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Trainer fresh(ports, here);
    Start(fresh);
    EXPECT_EQ(fresh.Settings(), PracticeSettings{});
    if (c.metronome_before) Press(fresh, kF3);
    Press(fresh, c.tempo_key_before, c.tempo_presses_before);
    tone.events.clear();
    tone.now_ms = 0;
    keyboard.Push(c.scan_code);
    fresh.HandleHotkey();
    EXPECT_TRUE(keyboard.Empty());
    EXPECT_EQ(fresh.Settings(), c.after);
    if (c.scan_code == kF2) {
      EXPECT_EQ(video.Char(10, 8), ' ');  // rows 8 to 18 blanked
    }
    EXPECT_EQ(tone.events, c.sound);
  }
}

TEST_F(TrainerTest, TempoLimitsFromTheDefault) {
  Start();
  for (int presses = 1; presses <= 20; ++presses) {
    Press(kPgUp);
    EXPECT_EQ(trainer.Settings().BeatPeriod, std::max(18 - presses, 3)) << presses;
  }
  EXPECT_TRUE(tone.events.empty());
  for (int presses = 1; presses <= 35; ++presses) {
    Press(kPgDn);
    EXPECT_EQ(trainer.Settings().BeatPeriod, std::min(3 + presses, 36)) << presses;
  }
  EXPECT_EQ(tone.events.size(), 4u);  // presses 34 and 35 warned
}

TEST_F(TrainerTest, BeatsSoundOnTheTimerRoutinesFaceAndKeysOnTheForegroundsFace) {
  Start();
  keyboard.PushExtended(kF3);
  ReadCommandKey(trainer);
  timer.Tick(18);
  keyboard.Push("a");
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  using Event = fakes::RecordingToneGenerator::Event;
  EXPECT_EQ(beats.events, (std::vector<Event>{{0, 1000}, {20, 0}}));
  EXPECT_TRUE(tone.events.empty());  // the key click is off while the metronome is on
  keyboard.PushExtended(kF3);
  ReadCommandKey(trainer);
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
  const stats::LineResult& line = trainer.CurrentLine();
  EXPECT_EQ(line.Characters, 3u);  // position 4 awaited
  EXPECT_EQ(line.Intervals.SampleCount, 2);
  EXPECT_EQ(RowText(video, 2, 1, 4), "aaa ");
  EXPECT_EQ(console.ScreenColumn(), 4);
  // The third key was timed from its own wait, not from before the command keys.
  EXPECT_EQ(line.Ticks, 4);
  const stats::Extended interval = stats::KeyInterval(2).ToExtended();
  EXPECT_EQ(line.Intervals.Sum, interval + interval);
}

// A key wait in which the program was stopped (the timer found a stall) is no typing interval: it
// is left out of the line's statistics as the first key's wait is, and the line goes on.
TEST_F(TrainerTest, KeyWaitThatSpansAStopIsLeftOutOfTheLinesStatistics) {
  struct Case {
    const char* name;
    std::vector<int> stopped_in;  // the reads (0 the first) during which the program stopped
    std::int32_t samples;         // of the 4 waits after the first key
    std::int32_t ticks;
  };
  const Case kCases[] = {
      {"no stop", {}, 4, 8},
      {"the first key's wait", {0}, 4, 8},
      {"the third key's wait", {2}, 3, 6},
      {"two waits", {1, 4}, 2, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Trainer t(ports, here);
    Start(t);
    const int first = keyboard.Reads();
    keyboard.before_read = [&](int reads) {
      for (int stopped : c.stopped_in) {
        if (stopped == reads - first) {
          ++timer.stalls;
          timer.Tick(20'000);  // the stop's ticks
          return;
        }
      }
      timer.Tick(2);
    };
    keyboard.Push("aaaaa");
    EXPECT_THROW(t.KeystrokeLoop(), fakes::ScriptEnded);
    const stats::LineResult& line = t.CurrentLine();
    EXPECT_EQ(line.Characters, 5u);
    EXPECT_EQ(line.Intervals.SampleCount, c.samples);
    EXPECT_EQ(line.Ticks, c.ticks);
  }
}

// What the help window shows is its golden picture's (the last test).
TEST_F(TrainerTest, HelpWindowHidesTheCursorAndRestoresEverything) {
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
    EXPECT_FALSE(video.Bytes() == before.Bytes());  // the window drawn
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
  Press(kF2);
  ASSERT_EQ(video.Char(10, 8), ' ');
  keyboard.Push("b");
  EXPECT_THROW(trainer.KeystrokeLoop(), fakes::ScriptEnded);
  EXPECT_TRUE(trainer.Settings().KeyboardVisible);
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
  EXPECT_EQ(timer.Routine(), timer.SystemRoutine());
  // The farewell screen, whose look is its golden picture's (the last test).
  EXPECT_EQ(RowText(video, 1, 1, 68), kFarewellTitle);
}

TEST_F(TrainerTest, EscAfterTheLineLeadsToTheFarewellScreenWithTheLineCountedOnce) {
  Start();
  TickDuringWaits(2);
  keyboard.Push(std::string(80, 'a'));
  trainer.KeystrokeLoop();
  keyboard.Push("\x1b");
  keyboard.Push("z");
  try {
    trainer.EndOfLineWait();
    FAIL() << "no farewell";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), 0);
    EXPECT_EQ(exit.message(), "Tapir: 1 line, 80 characters at 546 characters a minute, 0 errors.");
  }
  EXPECT_EQ(RowText(video, 1, 1, 68), kFarewellTitle);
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
  ReadCommandKey(trainer);
  keyboard.Push("\x1b");
  keyboard.Push("z");
  EXPECT_THROW(trainer.KeystrokeLoop(), ProgramExit);
  ASSERT_EQ(pictures.size(), 2u);
  support::ExpectGoldenPicture(pictures[0], "help_window");
  support::ExpectGoldenPicture(pictures[1], "farewell_screen");
}

// The in-memory history, made before the trainer and outliving it: the trainer's destructor
// ends a session still open.
struct HistoryFakes {
  fakes::MemoryHistoryStore store;
  fakes::ManualHistoryClock clock;
};

// The trainer recording into the in-memory history: what each key, line and session holds.
class HistoryRecordingTest : public HistoryFakes, public TrainerTest {
 protected:
  void SetUp() override {
    TrainerTest::SetUp();
    trainer.RecordHistory({.store = store,
                           .clock = clock,
                           .page = platform::kCodePage437,
                           .language = "t",
                           .layout = "language",
                           .earlier_keys = {}});
  }
  // Leaves through the farewell screen; its status.
  int Leave() {
    keyboard.Push(std::uint8_t{27});
    keyboard.Push(std::uint8_t{'x'});
    try {
      trainer.KeystrokeLoop();
    } catch (const ProgramExit& exit) {
      return exit.status();
    }
    return -1;
  }
};

TEST_F(HistoryRecordingTest, EachKeyIsRecordedWithItsWaitsAndWithTheMetronomeItsBeatOffset) {
  Start();
  Press(kF3);  // the metronome on, at its beat point 18 ticks apart
  keyboard.before_read = [this](int) {
    timer.Tick(5);
    clock.monotonic_us += 274'000;
  };
  keyboard.Push(std::string(3, 'a'));
  keyboard.Push(std::uint8_t{'b'});  // wrong: 'a' awaited
  keyboard.Push(std::string(77, 'a'));
  trainer.KeystrokeLoop();
  ASSERT_EQ(store.sessions.size(), 1u);
  EXPECT_EQ(store.sessions[0].Start.Language, "t");
  EXPECT_EQ(store.sessions[0].Start.Layout, "language");
  ASSERT_EQ(store.sessions[0].Lines.size(), 1u);
  const platform::HistoryLine& line = store.sessions[0].Lines[0];
  EXPECT_TRUE(line.Finished);
  EXPECT_EQ(line.Text, std::string(80, 'a'));
  EXPECT_EQ(line.Characters, 80u);
  EXPECT_EQ(line.Errors, 1u);
  EXPECT_TRUE(line.MetronomeOn);
  EXPECT_EQ(line.MetronomeTempo, 18);
  EXPECT_EQ(line.Ticks, 5 * 80);  // every wait but the first key's
  ASSERT_EQ(line.Keys.size(), 81u);
  EXPECT_FALSE(line.Keys[0].Timed);
  EXPECT_TRUE(line.Keys[1].Timed);
  EXPECT_EQ(line.Keys[3].Typed, U'b');
  EXPECT_EQ(line.Keys[3].Expected, U'a');
  EXPECT_EQ(line.Keys[4].Typed, std::nullopt);
  for (const platform::HistoryKey& key : line.Keys) {
    EXPECT_EQ(key.WaitTicks, 5u);
    EXPECT_EQ(key.WaitMicroseconds, 274'000u);
  }
  // 5, 10, 15, 20 ticks into the beat: 5 after one, 8 and 3 before the next, 2 after it.
  const std::optional<std::int32_t> offsets[] = {274'725, -439'560, -164'835, 109'890};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(line.Keys[static_cast<std::size_t>(i)].BeatOffsetMicroseconds, offsets[i]) << i;
}

TEST_F(HistoryRecordingTest, ALineLeftByEscIsKeptUnfinishedAndTheSessionEnded) {
  Start();
  keyboard.Push("aaaa");
  keyboard.Push(std::uint8_t{27});
  clock.now = {1'700'000'999'000, 60};
  keyboard.Push(std::uint8_t{'x'});
  try {
    trainer.KeystrokeLoop();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), 0);
  }
  ASSERT_EQ(store.sessions.size(), 1u);
  ASSERT_EQ(store.sessions[0].Lines.size(), 1u);
  const platform::HistoryLine& line = store.sessions[0].Lines[0];
  EXPECT_FALSE(line.Finished);
  EXPECT_EQ(line.Characters, 4u);
  EXPECT_EQ(line.Keys.size(), 4u);
  EXPECT_EQ(line.Keys[0].BeatOffsetMicroseconds, std::nullopt);  // the metronome off
  EXPECT_EQ(store.sessions[0].End->UnixMilliseconds, 1'700'000'999'000);
}

TEST_F(HistoryRecordingTest, AStoreThatFailsStopsOnlyTheRecording) {
  store.fail_from_call = 1;  // the session begins, its first line fails
  Start();
  for (int line = 0; line < 2; ++line) {
    keyboard.Push(std::string(80, 'a'));
    trainer.KeystrokeLoop();
    keyboard.Push(std::uint8_t{13});
    trainer.EndOfLineWait();
    trainer.ComposeAndShowLine();
  }
  EXPECT_EQ(Leave(), 0);
  ASSERT_EQ(store.sessions.size(), 1u);
  EXPECT_TRUE(store.sessions[0].Lines.empty());
  EXPECT_FALSE(store.sessions[0].End.has_value());
}

TEST_F(HistoryRecordingTest, NoLineIsRecordedWithoutAKey) {
  Start();
  EXPECT_EQ(Leave(), 0);
  ASSERT_EQ(store.sessions.size(), 1u);
  EXPECT_TRUE(store.sessions[0].Lines.empty());
  EXPECT_TRUE(store.sessions[0].End.has_value());
}

}  // namespace
}  // namespace tapir::trainer
