// Lesson mode on the real binary: lines of the unlocked letters only, the next letter unlocked
// on screen for a typist who types them well and not for one who misses, and the plan printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// Every letter equally common: the resting fingers' seven (a d f j k l s) are the first lesson,
// then e and o, a row up, in alphabet order.
constexpr std::string_view kLetters = "adefjklos";
constexpr std::string_view kFirstLesson = "adfjkls";

// Where a letter's key label stands on the picture.
struct KeyCell {
  int column, row;
};
constexpr KeyCell kKeyE{26, 11};  // top row, third key
constexpr KeyCell kKeyO{50, 11};  // top row, ninth key
constexpr KeyCell kKeyA{19, 13};  // home row, first key
constexpr KeyCell kKeyD{27, 13};

// Types the line shown, each key right away; with `missed` given, a wrong key before every
// fourth one of that letter, the first included. Returns the line, or the empty text when it did
// not come.
std::string TypeShownLine(PtySession& s, const std::string& previous, char missed = 0) {
  const std::string line = WaitForLine(s, kLetters, previous);
  if (line.empty()) return line;
  // A wrong key's beep holds the program up, and keys beyond 15 that come meanwhile are dropped:
  // the letters after a wrong key follow once it is marked, after the beep.
  int from = 1;
  int seen = 0;
  for (int at = 1; at <= kLineLength; ++at) {
    if (line[static_cast<std::size_t>(at - 1)] != missed) continue;
    if (seen++ % 4 == 0) {
      if (at > from && !TypeLine(s, line, from, at - 1)) return {};
      const char wrong = WrongKey(kLetters);
      s.Send(std::string(1, wrong));
      if (!s.WaitFor("the wrong key marked",
                     [&] { return s.At(at, 2).ch == static_cast<char32_t>(wrong); })) {
        return {};
      }
      from = at;
    }
  }
  if (!TypeLine(s, line, from, kLineLength)) return {};
  s.Send("\r");
  return line;
}

// Lessons keep the history on, by default in the data folder: the test's own.
Environment DataHomeIn(const TempDir& dir) {
  return {"XDG_DATA_HOME=" + (dir.path() / "data").string()};
}

TEST(LessonEndToEnd, AGoodTypistUnlocksTheNextLetterOnScreen) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  auto s = StartTrainer(dir, {"--learn"}, DataHomeIn(dir));
  ASSERT_TRUE(s->WaitFor("the lesson's status", [&] {
    return s->RowText(20) == " Lesson 7/9: adfjkls  next e";
  })) << s->Dump();
  EXPECT_TRUE(
      s->RowText(21).starts_with(" Target 150/min (400 ms a key), at most 5 % missed | s: 0/20"))
      << s->RowText(21);
  EXPECT_EQ(s->At(kKeyE.column, kKeyE.row), CellOf(U'e', 8));  // locked: dimmed
  EXPECT_EQ(s->At(kKeyO.column, kKeyO.row), CellOf(U'o', 8));

  std::string line;
  int lines = 0;
  while (s->RowText(20).starts_with(" Lesson 7/9") && lines < 8) {
    line = TypeShownLine(*s, line);
    ASSERT_FALSE(line.empty()) << s->Dump();
    EXPECT_EQ(line.find_first_not_of(kFirstLesson), std::string::npos) << line;
    ++lines;  // the status is drawn with the line's last key
  }
  // Some 11 of each letter a line: the 20 of each come within a few lines.
  EXPECT_GE(lines, 2);
  EXPECT_EQ(s->RowText(20), " Lesson 8/9: adfjklse  next o") << lines << " lines";
  EXPECT_EQ(s->At(kKeyE.column, kKeyE.row), CellOf(U'e', 0x1E));  // the newest, highlighted
  EXPECT_EQ(s->At(kKeyO.column, kKeyO.row), CellOf(U'o', 8));
  EXPECT_EQ(s->At(kKeyA.column, kKeyA.row), CellOf(U'a', 10));  // mastered
  // The next line drills the new letter.
  const std::string next = WaitForLine(*s, kLetters, line);
  EXPECT_NE(next.find('e'), std::string::npos) << next;
  EXPECT_EQ(next.find('o'), std::string::npos) << next;
}

TEST(LessonEndToEnd, ATypistWhoMissesUnlocksNothing) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  auto s = StartTrainer(dir, {"--learn"}, DataHomeIn(dir));
  std::string line;
  // A quarter of the d missed, where 5 % are allowed; d, not yet mastered, is drilled and comes
  // most.
  for (int i = 0; i < 3; ++i) {
    line = TypeShownLine(*s, line, 'd');
    ASSERT_FALSE(line.empty()) << s->Dump();
  }
  ASSERT_FALSE(WaitForLine(*s, kLetters, line).empty());
  EXPECT_EQ(s->RowText(20), " Lesson 7/9: adfjkls  next e");
  EXPECT_EQ(s->At(kKeyD.column, kKeyD.row), CellOf(U'd', 12));  // missed too often
  // a, never missed: mastered, or still short of its 20.
  const int a_colour = s->At(kKeyA.column, kKeyA.row).fg;
  EXPECT_TRUE(a_colour == 10 || a_colour == 14) << a_colour;
  EXPECT_EQ(s->At(kKeyE.column, kKeyE.row), CellOf(U'e', 8));
}

// Types lines until the next letter is unlocked (at most eight); true when it was.
bool UnlockNext(PtySession& s, std::string& line) {
  if (!s.WaitFor("the lesson's status", [&] { return s.RowText(20).starts_with(" Lesson"); })) {
    return false;
  }
  const std::string before = s.RowText(20);
  for (int lines = 0; lines < 8 && s.RowText(20) == before; ++lines) {
    line = TypeShownLine(s, line);
    if (line.empty()) return false;
  }
  return s.RowText(20) != before;
}

void Leave(PtySession& s) {
  s.Send(kEsc);
  ASSERT_TRUE(s.WaitFor("the farewell screen", [&] { return s.RowText(1) == kTitle; }));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(LessonEndToEnd, TheNextSessionResumesAndResetStartsOverOnlyOnYes) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  // No settings file turns the history on: --learn does, in the default place.
  const Environment env = DataHomeIn(dir);
  const std::filesystem::path database = dir.path() / "data/tapir/history.sqlite3";
  {
    auto s = StartTrainer(dir, {"--learn"}, env);
    std::string line;
    ASSERT_TRUE(UnlockNext(*s, line)) << s->Dump();
    EXPECT_EQ(s->RowText(20), " Lesson 8/9: adfjklse  next o");
    Leave(*s);
  }
  ASSERT_TRUE(std::filesystem::exists(database));
  {
    // The unlocked letters and their mastery, from the history.
    auto s = StartTrainer(dir, {"--learn"}, env);
    ASSERT_TRUE(s->WaitFor("the lesson resumed", [&] {
      return s->RowText(20) == " Lesson 8/9: adfjklse  next o";
    })) << s->Dump();
    EXPECT_EQ(s->At(kKeyA.column, kKeyA.row), CellOf(U'a', 10));
    EXPECT_EQ(s->At(kKeyE.column, kKeyE.row), CellOf(U'e', 0x1E));
    Leave(*s);
  }
  {
    // Another layout's lessons are their own.
    auto s = StartTrainer(dir, {"--learn"}, {env[0], "TAPIR_LAYOUT=qwerty"});
    ASSERT_TRUE(s->WaitFor("the qwerty lesson", [&] {
      return s->RowText(20) == " Lesson 7/9: adfjkls  next e";
    })) << s->Dump();
    Leave(*s);
  }
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    auto s = StartTrainer(dir, {"--learn", "--reset"}, env);
    ASSERT_TRUE(s->WaitFor("the question", [&] {
      return s->ScreenContains(
          "Start the lessons of eng on keyboard language over (8 letters unlocked)? [y/N]");
    })) << s->Dump();
    s->Send(std::string(answer) + "\r");
    if (answer[0] == 'n') {
      EXPECT_EQ(s->WaitExit(), 0);
      EXPECT_TRUE(s->ScreenContains("Tapir: the lessons were kept as they were.")) << s->Dump();
      continue;
    }
    // Started over: the first lesson again, and the keys typed before count no more.
    ASSERT_TRUE(s->WaitFor("the first lesson", [&] {
      return s->RowText(20) == " Lesson 7/9: adfjkls  next e";
    })) << s->Dump();
    EXPECT_EQ(s->At(kKeyA.column, kKeyA.row), CellOf(U'a', 14));
    Leave(*s);
  }
}

TEST(LessonEndToEnd, TheMetronomeClimbsAfterGoodLinesAndFallsAfterABadOne) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  auto s = StartTrainer(dir, {"--learn"}, DataHomeIn(dir));
  std::string line = WaitForLine(*s, kLetters);
  ASSERT_FALSE(line.empty());
  s->Send(kF3);
  const auto ladder_shows = [&](std::string_view text) {
    return s->WaitFor(text, [&] { return s->RowText(20).ends_with(text); });
  };
  ASSERT_TRUE(ladder_shows("| beat 18 ticks, 0/3 good lines")) << s->Dump();
  // Three lines without an error: a step faster, and the run starts again.
  ASSERT_TRUE(TypeLine(*s, line, 1, kLineLength));
  EXPECT_TRUE(ladder_shows("| beat 18 ticks, 1/3 good lines"));
  s->Send("\r");
  for (int i = 0; i < 2; ++i) {
    line = TypeShownLine(*s, line);
    ASSERT_FALSE(line.empty()) << s->Dump();
  }
  EXPECT_TRUE(ladder_shows("| beat 17 ticks, 0/3 good lines")) << s->Dump();
  // A line with a wrong key before each of its first ten: 10 of 90 keys (11 %) is far over the
  // 5 % allowed, a step slower.
  line = WaitForLine(*s, kLetters, line);
  ASSERT_FALSE(line.empty());
  for (int at = 1; at <= 10; ++at) {
    const char wrong = WrongKey(kLetters);
    s->Send(std::string(1, wrong));
    ASSERT_TRUE(s->WaitFor("the wrong key marked",
                           [&] { return s->At(at, 2).ch == static_cast<char32_t>(wrong); }));
    ASSERT_TRUE(TypeLine(*s, line, at, at));
  }
  ASSERT_TRUE(TypeLine(*s, line, 11, kLineLength));
  EXPECT_TRUE(ladder_shows("| beat 18 ticks, 0/3 good lines")) << s->Dump();
}

TEST(LessonEndToEnd, TheReportShowsTheLettersUnlockedAndTheLadderAsTheScreenDid) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  const Environment env = DataHomeIn(dir);
  int lines = 0;
  int tempo = 0;
  int good = 0;
  int unlocked = 0;
  {
    auto s = StartTrainer(dir, {"--learn"}, env);
    ASSERT_FALSE(WaitForLine(*s, kLetters).empty());
    s->Send(kF3);
    ASSERT_TRUE(s->WaitFor("the ladder", [&] { return s->RowText(20).ends_with("0/3 good lines"); }));
    std::string line;
    // Past a step of the ladder, three good lines, and the unlocking of a letter or two.
    for (; lines < 4; ++lines) {
      line = TypeShownLine(*s, line);
      ASSERT_FALSE(line.empty()) << s->Dump();
    }
    const std::string status = s->RowText(20);
    ASSERT_EQ(std::sscanf(status.c_str(), " Lesson %d/9", &unlocked), 1) << status;
    ASSERT_EQ(std::sscanf(status.c_str() + status.find("| beat"), "| beat %d ticks, %d/3", &tempo, &good), 2)
        << status;
    Leave(*s);
  }
  ASSERT_LT(tempo, 18);
  ASSERT_GE(unlocked, 8) << "no letter unlocked in " << lines << " lines";
  const std::string all = "adfjklseo";
  std::string spaced;
  for (int i = 0; i < unlocked; ++i) spaced += std::string(i ? " " : "") + all[static_cast<std::size_t>(i)];
  const PipedResult r = RunPiped(TrainerBinary(), {"--report"}, dir.path(), env);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string steps = "18 \u2192 " + std::to_string(tempo);
  for (const std::string& expected : std::vector<std::string>{
           "\nLessons\n  Letters unlocked  " + std::to_string(unlocked) + " of 9: " + spaced +
               "\n  Newest letter     " + all[static_cast<std::size_t>(unlocked - 1)] + "\n",
           "  Tempo now         " + std::to_string(tempo) + " ticks a beat (",
           "), " + std::to_string(good) + (good == 1 ? " good line" : " good lines") + " in a row\n",
           "   7  a d f j k l s\n", "   8  + e\n",
           // Today's row of the ladder: every line typed, from the first tempo to the last.
           std::string(6 - std::to_string(lines).size(), ' ') + std::to_string(lines) +
               std::string(22 - 5 - std::to_string(tempo).size(), ' ') + steps +
               std::string(7, ' ') + std::to_string(18 - tempo) + "       0"}) {
    EXPECT_NE(r.out.find(expected), std::string::npos) << "'" << expected << "'\n" << r.out;
  }
}

TEST(LessonEndToEnd, TapirHistoryOffKeepsNothing) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  auto s = StartTrainer(dir, {"--learn"}, {DataHomeIn(dir)[0], "TAPIR_HISTORY=off"});
  std::string line;
  ASSERT_TRUE(UnlockNext(*s, line)) << s->Dump();
  Leave(*s);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

TEST(LessonEndToEnd, ATableWithoutLettersEndsTheLessonAsItEndsPractice) {
  TempDir dir;
  dir.Write("none.alp", AlphabetFile("ab"));
  dir.Write("none.gl4", support::FourGramTable(3, support::Everywhere({0, 0, 0})));
  auto s = StartTrainer(dir, {"--learn", "none"}, DataHomeIn(dir));
  EXPECT_EQ(s->WaitExit(), 1);
  EXPECT_TRUE(s->ScreenContains(
      "File \"none.gl4\" gives no text: none of its contexts has a positive count."))
      << s->Dump();
}

TEST(LessonEndToEnd, WithoutLessonsTheStatusRowsStayEmpty) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  auto s = StartTrainer(dir);
  const std::string line = WaitForLine(*s, kLetters);
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find_first_of("eo"), std::string::npos) << line;
  EXPECT_EQ(s->RowText(20), "");
  EXPECT_EQ(s->RowText(21), "");
  EXPECT_EQ(s->At(kKeyE.column, kKeyE.row), CellOf(U'e', 10));  // the finger's colour
}

TEST(LessonEndToEnd, PlanIsPrintedWithoutATerminal) {
  TempDir dir;
  WriteLanguage(dir, kLetters);
  const PipedResult plan = RunPiped(TrainerBinary(), {"--learn", "--plan"}, dir.path(), {});
  EXPECT_EQ(plan.status, 0);
  EXPECT_EQ(plan.err, "");
  EXPECT_EQ(plan.out,
            "Lessons of Test letters (eng), keyboard language: 9 letters\n"
            "First lesson, 7 letters (77.8 % of the text): adfjkls\n"
            "Then one at a time, by count halved per step of reach from the home row:\n"
            "   8  e  11.1 %  reach 1\n"
            "   9  o  11.1 %  reach 1\n");
  const PipedResult dvorak =
      RunPiped(TrainerBinary(), {"--learn", "--plan"}, dir.path(), {"TAPIR_LAYOUT=dvorak"});
  EXPECT_EQ(dvorak.status, 0);
  // a o e s under the resting fingers, then d, j (alphabet order among those a step away).
  EXPECT_NE(dvorak.out.find("keyboard dvorak: 9 letters\nFirst lesson, 6 letters (66.7 % of the "
                            "text): aeosdj\n"),
            std::string::npos)
      << dvorak.out;
  const PipedResult missing =
      RunPiped(TrainerBinary(), {"--learn", "--plan", "xyz"}, dir.path(), {});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.err.starts_with("tapir: File \"xyz.gl4\" not found.\n")) << missing.err;
  EXPECT_TRUE(missing.err.ends_with("Try 'tapir --list' for the languages found.\n"))
      << missing.err;
  // A table that gives no letter at all.
  dir.Write("none.alp", AlphabetFile("ab"));
  dir.Write("none.gl4", support::FourGramTable(3, support::Everywhere({0, 0, 0})));
  const PipedResult none = RunPiped(TrainerBinary(), {"--learn", "--plan", "none"}, dir.path(), {});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "tapir: File \"none.gl4\" gives no letters to learn.\n");
}

}  // namespace
}  // namespace tapir::e2e
