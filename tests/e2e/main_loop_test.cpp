// The trainer's run as the user sees it: the practice line, the echo, errors, the line cycle, the
// farewell screen and the ways the program ends. The screens' look is the golden pictures', the
// colour each line is shown in the trainer's unit tests'.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "e2e/keyboard_picture.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "support/alsa_sink.hpp"
#include "support/tone_finder.hpp"

namespace tapir::e2e {
namespace {

// Foreground colours a cell of the echo row must have: 10 once the right key is in it, 12 while a
// wrong key stands there.
constexpr int kTypedColor = 10;
constexpr int kErrorColor = 12;

// GoogleTest builds a new fixture object for each test, so no test sees another's folder. The
// sessions one test starts in turn do share dir_, along with whatever an earlier one left in it.
class MainLoopTest : public ::testing::Test {
 protected:
  // Written before the test body runs, since the trainer reads its language as it starts. The
  // tests count on the letters a, s and d: they pass "asd" to WrongKey and WaitForLine.
  void SetUp() override { WriteLanguage(dir_); }
  TempDir dir_;
};

TEST_F(MainLoopTest, CorrectKeysEchoBelowTheLineInTypedColor) {
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  // Nothing typed yet: the cursor already waits under the first character, in row 2, where the
  // echo goes.
  EXPECT_EQ(s->CursorColumn(), 1);
  EXPECT_EQ(s->CursorRow(), 2);

  ASSERT_TRUE(TypeLine(*s, line, 1, 10));
  ExpectColors(*s, 2, 1, 10, kTypedColor);
  EXPECT_EQ(s->Row(1), line);
  EXPECT_TRUE(s->CursorVisible());
}

TEST_F(MainLoopTest, WrongKeyIsShownInItsCellAndTheSameCharacterIsAwaited) {
  // The first cell, one inside the line and the last. At the last one a wrong key must not count
  // as the end of the line.
  const int kPositions[] = {1, 6, kLineLength};
  for (const int p : kPositions) {
    SCOPED_TRACE("wrong keys at position " + std::to_string(p));
    auto s = StartTrainer(dir_);
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    if (p > 1) {
      ASSERT_TRUE(TypeLine(*s, line, 1, p - 1));
    }

    // A second wrong key lands in the same cell; the correct one then overwrites it.
    for (const char wrong : {WrongKey("asd", 0), WrongKey("asd", 1)}) {
      s->Send(std::string(1, wrong));
      // Character, colour and cursor are checked in one look, as the output may arrive in pieces.
      // The cursor still at p shows that the wrong key did not move the typist on. Waiting here
      // also keeps the second wrong key from being sent before the first is seen.
      ASSERT_TRUE(s->WaitFor(std::string("the wrong key ") + wrong + " in its cell", [&] {
        const Cell cell = s->At(p, 2);
        return cell.ch == static_cast<char32_t>(wrong) && cell.fg == kErrorColor &&
               s->CursorColumn() == p && s->CursorRow() == 2;
      }));
    }
    // The echo before the cell is untouched. At p = 1 the length is 0 and both sides are empty.
    EXPECT_EQ(s->Text(1, 2, p - 1), line.substr(0, static_cast<std::size_t>(p - 1)));
    EXPECT_EQ(s->Row(1), line);
    ASSERT_TRUE(TypeLine(*s, line, p, p));
    // Columns count from 1 and the string from 0: column 6 shows line[5]. The cast keeps a char
    // above 127 from turning negative before it becomes a character code.
    EXPECT_EQ(s->At(p, 2), CellOf(static_cast<unsigned char>(line[p - 1]), kTypedColor));
  }
}

TEST_F(MainLoopTest, EnterAfterTheLastCharacterComposesTheNextLine) {
  auto s = StartTrainer(dir_);
  const std::string first = WaitForLine(*s);
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(TypeLine(*s, first, 1, kLineLength));
  ExpectColors(*s, 2, 1, kLineLength, kTypedColor);

  // Letters after the last character are ignored; only Enter goes on.
  s->Send("asdasd");
  s->Send(kEnter);
  // The old line is passed along so that it is not taken for the new one while it is still on the
  // screen.
  const std::string second = WaitForLine(*s, "asd", first);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(s->RowText(3), "") << s->Dump();
}

TEST_F(MainLoopTest, EscLeadsToTheFarewellScreenAndAKeyEndsWithStatusZero) {
  struct Case {
    const char* name;
    int typed;  // characters typed before Esc
  };
  // Esc has to work in both states of the loop: with a character awaited, and with the line full
  // and only Enter going on.
  const Case kCases[] = {{"while typing", 3}, {"while waiting for Enter", kLineLength}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = StartTrainer(dir_);
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(TypeLine(*s, line, 1, c.typed));
    s->Send(kEsc);
    // The key that ends the program is sent only once the farewell screen is up; sent earlier, it
    // could be taken as a key of practice.
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));

    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_FALSE(s->AltScreen());
    // This looks at the screen as it is now, not at all that was sent: the farewell text was
    // shown, but must be gone once the alternate screen is left.
    EXPECT_FALSE(s->ScreenContains("symbiosis"));
    EXPECT_TRUE(s->CursorVisible());
    EXPECT_TRUE(s->TerminalCooked());
  }
}

TEST(MainLoopFailureTest, MissingFourGramTableIsReportedAfterTheScreenIsLeft) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    bool searched;  // a name without a folder is looked for on the search path
  };
  // No argument means eng; of two arguments the first names the table, its capitals kept in the
  // message. The last name has a folder in it, so only that place is tried and no folders are
  // listed.
  const Case kCases[] = {
      {{}, "eng.gl4", true},
      {{"xyz"}, "xyz.gl4", true},
      {{"ENG", "XY"}, "ENG.gl4", true},
      {{"./sub/eng"}, "./sub/eng.gl4", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteLanguage(dir, "asd", "eng");
    dir.Write("xyz.alp", AlphabetFile("asd"));
    // Only the first case has a file to delete here. For the other names remove() finds nothing
    // and returns false without an error, the table never having been written.
    std::filesystem::remove(dir.path() / c.file);
    // A copy of the binary, away from the checkout's data/, so that nothing else is found.
    SessionOptions options;
    options.args = c.args;
    options.dir = dir.path();
    PtySession s(CopyTrainerInto(dir), options);
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_FALSE(s.AltScreen());
    const std::string message =
        std::string("File \"") + c.file + "\" not found or the incoming parameters is unsuitable..";
    // The message may stand on any row, so it is searched for. A row past s.Rows() means it was
    // not found, which the assertion below turns into a failure with a dump.
    int row = 1;
    while (row <= s.Rows() && s.RowText(row) != message) ++row;
    ASSERT_LE(row, s.Rows()) << "no line \"" << message << "\"\n" << s.Dump();
    EXPECT_EQ(s.RowText(row + 1), "Tapir <language name, i.e. \"eng\">");
    // The folders line, wrapped over as many rows as it takes, then the hint on a row of its own.
    // The program lies in a bin folder, an installation: no checkout's folders are searched.
    const std::string hint = "Try 'tapir --list' for the languages found.";
    int hint_row = row + 2;
    while (hint_row <= s.Rows() && s.RowText(hint_row) != hint) ++hint_row;
    ASSERT_LE(hint_row, s.Rows()) << "no hint\n" << s.Dump();
    std::string rest;
    // Row() rather than RowText(), so that a space falling on the wrap is kept when the rows are
    // joined; only the blanks after the end are cut off next. Without a folders line the hint is
    // at row + 2, the loop adds nothing and rest stays empty: find_last_not_of gives npos, and
    // npos + 1 is 0.
    for (int r = row + 2; r < hint_row; ++r) rest += s.Row(r);
    rest.erase(rest.find_last_not_of(' ') + 1);
    // The order matters: the current folder, the user's data folder, the system's data folders,
    // then share/tapir beside the bin folder of the copied program.
    const std::string folders = "Folders searched: ., " + std::string(kNoFolder) +
                                "/data-home/tapir, " + kNoFolder + "/data-dirs/tapir, " +
                                (dir.path() / "share/tapir").string();
    EXPECT_EQ(rest, c.searched ? folders : "");
    for (int r = hint_row + 1; r <= s.Rows(); ++r) EXPECT_EQ(s.RowText(r), "") << r;
    EXPECT_TRUE(s.TerminalCooked());
  }
}

TEST(MainLoopFailureTest, UnusableDataEndsWithAReadableMessage) {
  struct Case {
    const char* name;
    std::string alphabet;  // empty: no alphabet file
    std::string table;
    const char* message;
  };
  const std::string shipped_table = ReadShipped("data/eng.gl4");
  const Case kCases[] = {
      // Half the records: the first context beyond them stops the program.
      {"short table", AlphabetFile("asd"), FourGramFile(3).substr(0, 4 * 128), "ERROR!!!???"},
      {"table of zeros", AlphabetFile("asd"), std::string(4 * 256, '\0'),
       "File \"eng.gl4\" gives no text: none of its contexts has a positive count."},
      {"too many letters", CrLf({"Big", "120", "aa"}), FourGramFile(3),
       "Tapir: alphabet \"eng.alp\" declares 120 letters; at most 99 letters are supported"},
      {"a letter no key types", CrLf({"Latin", "3", "Aa", std::string("S\0", 2), "Dd"}),
       FourGramFile(3),
       "Tapir: alphabet \"eng.alp\": letter 2 (line 4) is the byte 0, which no key types"},
      {"the English table without its alphabet", "", shipped_table,
       "File \"eng.gl4\" gives no text: the alphabet \"eng.alp\" is missing or empty."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Without this check the last case would get an empty alphabet file instead of none.
    if (!c.alphabet.empty()) dir.Write("eng.alp", c.alphabet);
    dir.Write("eng.gl4", c.table);
    auto s = StartTrainer(dir);
    EXPECT_EQ(s->WaitExit(std::chrono::seconds(30)), 1);
    EXPECT_FALSE(s->AltScreen());
    EXPECT_TRUE(s->TerminalCooked());
    EXPECT_TRUE(s->ScreenContains(c.message)) << s->Dump();
  }
}

TEST(MainLoopFailureTest, DataFilesThatAreNoRegularFilesAreRefusedBeforeTheScreen) {
  struct Case {
    const char* file;
    const char* special;  // "fifo", or the device a symbolic link points to
    const char* kind;
  };
  // Opening a FIFO to read waits until someone writes to it, and /dev/zero never ends: a program
  // that simply read these files would hang. The optional color.ini is held to the same rule as
  // the language's files.
  const Case kCases[] = {
      {"eng.alp", "fifo", "a named pipe (FIFO)"},
      {"eng.gl4", "fifo", "a named pipe (FIFO)"},
      {"eng.trn", "fifo", "a named pipe (FIFO)"},
      {"eng.lng", "fifo", "a named pipe (FIFO)"},
      {"color.ini", "fifo", "a named pipe (FIFO)"},
      {"eng.alp", "/dev/zero", "a character device"},
      {"eng.gl4", "/dev/zero", "a character device"},
      {"color.ini", "/dev/null", "a character device"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.special);
    TempDir dir;
    WriteLanguage(dir);
    const std::filesystem::path path = dir.path() / c.file;
    // The name must be free: mkfifo fails on an existing path and create_symlink throws. Where
    // WriteLanguage made no such file, this does nothing.
    std::filesystem::remove(path);
    if (std::string_view(c.special) == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(c.special, path);
    }
    auto s = StartTrainer(dir);
    EXPECT_EQ(s->WaitExit(), 1);
    EXPECT_TRUE(s->ScreenContains(std::string("Tapir: \"") + c.file + "\" is " + c.kind +
                                  ", not a regular file"))
        << s->Dump();
    // Searched in all the output, because AltScreen() tells only the state at the end and would
    // miss a screen entered and left again.
    EXPECT_EQ(s->Transcript().find("\x1b[?1049h"), std::string::npos) << "the screen was taken";
    EXPECT_TRUE(s->ModesRestored());
  }
}

TEST(MainLoopFailureTest, TableWithOneProductiveContextGivesItsLines) {
  // 26 letters; only three spaces continue, with "a": about 20,000 empty contexts a letter.
  TempDir dir;
  dir.Write("eng.alp", AlphabetFile("abcdefghijklmnopqrstuvwxyz"));
  WriteOneContextTable(dir, 26);
  auto s = StartTrainer(dir);
  const std::string all_a(kLineLength, 'a');
  for (int line = 1; line <= 3; ++line) {
    SCOPED_TRACE(line);
    // Each line equals the one before, so row 1 cannot tell a new line from the old. The emptied
    // echo row and the cursor back in column 1 can.
    ASSERT_TRUE(s->WaitFor(
        "a line of a only",
        [&] { return s->Row(1) == all_a && s->RowText(2).empty() && s->CursorColumn() == 1; },
        std::chrono::seconds(60)));
    s->Send(all_a);
    ASSERT_TRUE(WaitForEcho(*s, all_a, kLineLength));
    s->Send(kEnter);
  }
  s->Send(kCtrlC);
  EXPECT_EQ(s->WaitExit(), 255);
}

TEST_F(MainLoopTest, CtrlCEndsWithStatus255WithoutTheFarewellScreen) {
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(TypeLine(*s, line, 1, 2));
  s->Send(kCtrlC);
  EXPECT_EQ(s->WaitExit(), 255);
  // The whole transcript, not just the final screen: the farewell text must never have been sent,
  // not even for a moment.
  EXPECT_EQ(s->Transcript().find("symbiosis"), std::string::npos);
  EXPECT_FALSE(s->AltScreen());
  EXPECT_TRUE(s->TerminalCooked());
}

TEST_F(MainLoopTest, TerminationSignalsRestoreTheTerminal) {
  struct Case {
    int signal_number;
    int status;
  };
  // SIGTERM and SIGHUP give the shell's 128 plus the signal number: 128 + 15 = 143 and 128 + 1 =
  // 129. SIGINT gives 255 instead, the same status as Ctrl-C typed at the keyboard.
  const Case kCases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 255}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.signal_number);
    auto s = StartTrainer(dir_);
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(TypeLine(*s, line, 1, 3));
    s->Signal(c.signal_number);
    EXPECT_EQ(s->WaitExit(), c.status);
    EXPECT_EQ(s->Transcript().find("symbiosis"), std::string::npos);
    EXPECT_FALSE(s->AltScreen());
    EXPECT_TRUE(s->TerminalCooked());
    EXPECT_TRUE(s->CursorVisible());
  }
}

TEST_F(MainLoopTest, NonUtf8LocaleStillDrawsTheBoxGlyphs) {
  for (const char* locale : {"C", "POSIX"}) {
    SCOPED_TRACE(locale);
    // LC_ALL overrides LANG and the other LC_ variables, so the locale holds whatever else the
    // environment sets.
    auto s =
        StartTrainer(dir_, {}, {std::string("LANG=") + locale, std::string("LC_ALL=") + locale});
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(s->WaitFor("the keyboard picture", [&] { return PictureShown(*s); }));
    s->Send(kEsc);
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0);
  }
}

TEST_F(MainLoopTest, TerminalTypesThatCannotPlaceTheCursorAreRefused) {
  struct Case {
    const char* term;
    const char* message;
  };
  // Two different refusals: "dumb" is a known type that lacks cursor movement, the other is a type
  // with no description at all.
  const Case kCases[] = {
      {"dumb", "Tapir: a terminal of type \"dumb\" cannot place the cursor"},
      {"no-such-terminal", "Tapir: cannot drive a terminal of type \"no-such-terminal\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term);
    auto s = StartTrainer(dir_, {}, {std::string("TERM=") + c.term});
    EXPECT_EQ(s->WaitExit(), 1);
    EXPECT_TRUE(s->ScreenContains(c.message)) << s->Dump();
    EXPECT_EQ(s->Transcript().find("F1 Help"), std::string::npos) << "the screen streamed as text";
    EXPECT_TRUE(s->ModesRestored());
  }
}

TEST_F(MainLoopTest, LocaleOfAnotherCharsetIsRefusedNamingIt) {
  // Not installed here, so its character set is known only from its name.
  const std::string locale = "de_DE.ISO-8859-1";
  auto s = StartTrainer(dir_, {}, {"LANG=" + locale, "LC_ALL=" + locale});
  EXPECT_EQ(s->WaitExit(), 1);
  EXPECT_TRUE(s->ScreenContains("Tapir: the locale \"" + locale + "\"")) << s->Dump();
  const std::string& out = s->Transcript();
  // The test of the top bit works whether char is signed or not. One box glyph in UTF-8 would
  // already fail it.
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char ch) { return (ch & 0x80) == 0; }))
      << "bytes beyond ASCII sent";
  EXPECT_TRUE(s->ModesRestored());
}

TEST_F(MainLoopTest, StdinThatIsNoTerminalIsRefusedOnStderr) {
  // The input holds letters and an Esc, so a program that read its keys from the pipe would have
  // something to act on.
  const auto r = RunPiped(TrainerBinary(), {}, dir_.path(), {}, "asd\x1b");
  // The status is optional; it must hold a value before the next line reads it.
  ASSERT_TRUE(r.status.has_value());
  EXPECT_GT(*r.status, 0);
  std::string err = r.err;
  std::transform(err.begin(), err.end(), err.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  EXPECT_TRUE(err.find("terminal") != std::string::npos || err.find("tty") != std::string::npos)
      << "stderr: " << r.err;
  EXPECT_EQ(r.out.find("symbiosis"), std::string::npos);
}

TEST_F(MainLoopTest, SmallTerminalShowsAMessageUntilItIsResized) {
  auto s = StartTrainer(dir_, {}, {}, 60, 20);
  ASSERT_TRUE(s->WaitFor("a message in the small terminal", [&] {
    for (int row = 1; row <= s->Rows(); ++row) {
      if (!s->RowText(row).empty()) return true;
    }
    return false;
  }));
  const std::string first_row = s->Row(1);
  // Row 1 made up of a, s and d alone would be a practice line. A blank or a worded row passes, as
  // it has other characters.
  EXPECT_FALSE(std::all_of(first_row.begin(), first_row.end(),
                           [](char ch) { return ch == 'a' || ch == 's' || ch == 'd'; }))
      << "the trainer was drawn into the small terminal\n"
      << s->Dump();
  s->Resize(80, 25);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(s->WaitFor("the banner", [&] { return s->Row(25).find("F1") != std::string::npos; }));
  ASSERT_TRUE(TypeLine(*s, line, 1, 1));
}

TEST_F(MainLoopTest, AResizeRepaintsEveryCellOfTheScreen) {
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(TypeLine(*s, line, 1, 10));
  // Taken at 80 columns, row after row: row 2, column 1 is at index 80. After the resize a new
  // snapshot would have another width, so the cells are compared one by one through At().
  const std::vector<Cell> before = s->Snapshot();
  // Marks where the output stood, so that a clear sent at the start is not mistaken for the one
  // after the resize.
  const std::size_t sent_before = s->Transcript().size();
  // A larger terminal keeps its contents, but the program clears it and must draw it all again.
  s->Resize(90, 30);
  ASSERT_TRUE(s->WaitFor("the whole screen drawn again after a clear", [&] {
    if (s->Transcript().find("\x1b[2J", sent_before) == std::string::npos) return false;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (!(s->At(column, row) == before[static_cast<std::size_t>((row - 1) * 80 + column - 1)]))
          return false;
      }
    }
    return true;
  }));
  // Typing goes on at position 11: the resize lost neither the line nor the place in it.
  ASSERT_TRUE(TypeLine(*s, line, 11, 12));
}

TEST_F(MainLoopTest, SuspendingLeavesTheScreenAndResumingDrawsItAllAgain) {
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(TypeLine(*s, line, 1, 10));
  const std::vector<Cell> before = s->Snapshot();
  const std::size_t sent_before = s->Transcript().size();
  // The session's process group has no job control (no shell owns it), so the stop itself is
  // discarded by the kernel: the program leaves the screen for the shell and comes straight
  // back, as it does when a shell continues it.
  s->Signal(SIGTSTP);
  ASSERT_TRUE(s->WaitFor("the screen left, then drawn again whole", [&] {
    // The search for entering the screen starts where leaving it was found, so only that order
    // passes. The screen already being up is not enough, as it was up before the signal too.
    const std::size_t left = s->Transcript().find("\x1b[?1049l", sent_before);
    if (left == std::string::npos) return false;
    if (s->Transcript().find("\x1b[?1049h", left) == std::string::npos) return false;
    return s->AltScreen() && s->Snapshot() == before;
  }));
  // Back from the stop, the terminal must be in the program's own mode again, or keys would wait
  // for Enter.
  EXPECT_FALSE(s->TerminalCooked());
  ASSERT_TRUE(TypeLine(*s, line, 11, 12));
}

TEST_F(MainLoopTest, SoundIsLoadedOnlyWhenTheFirstToneIsDue) {
  if (!TAPIR_SOUND_BUILT) GTEST_SKIP() << "built without sound (TAPIR_SOUND=OFF)";
  // Declared before the session, so it is destroyed after it and is there as long as the trainer
  // may play.
  const support::AlsaFileSink card(dir_.path());
  auto s = StartTrainer(dir_, {}, {"TAPIR_NO_SOUND=0", card.Environment()});
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  EXPECT_FALSE(HasLibrary(s->Pid(), "libasound")) << "libasound was loaded before any tone";
  // Nor libsndfile, which the recorder alone loads.
  EXPECT_FALSE(HasLibrary(s->Pid(), "libsndfile")) << "libsndfile was loaded without a recording";
  // The first correct key clicks.
  ASSERT_TRUE(TypeLine(*s, line, 1, 1));
  // Both are awaited together, since the library is loaded before the first samples of the click
  // can reach the card.
  ASSERT_TRUE(s->WaitFor("libasound loaded and the click played", [&] {
    return HasLibrary(s->Pid(), "libasound") && !support::FindTones(card.Samples()).empty();
  }));
  // The threads under their own names, as ps and top show them.
  std::multiset<std::string> names;
  // Linux keeps one folder per thread here; its comm file holds the name and a newline, which
  // getline drops.
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(s->Pid()) + "/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.insert(name);
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"tapir", "tapir-timer", "tapir-speaker",
                                               "tapir-alsa"}));
  ASSERT_TRUE(TypeLine(*s, line, 2, 3));
}

}  // namespace
}  // namespace tapir::e2e
