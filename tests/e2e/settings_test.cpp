// The language's settings files on the running trainer (key translation, screen texts, colours)
// and the statistics panel they label.
#include <gtest/gtest.h>

#include <optional>

#include "e2e/keyboard_picture.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// Each test writes its settings files into a temporary directory first and only then starts the
// trainer there. It waits for the practice line on row 1, types keys against it and reads the
// outcome off the screen: the echo on row 2, the statistics panel on rows 4 to 6 and the keyboard
// picture. Output arrives asynchronously, so a step that depends on earlier keys waits for their
// effect before it sends more. The last test expects the start itself to fail and looks at the
// exit status and the message left on the terminal.
constexpr int kPanelColumn = 30;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteLanguage(dir_); }
  TempDir dir_;
};

// The panel row as written from its column, trailing blanks removed, or "" when the row is blank.
std::string PanelText(const PtySession& s, int row) {
  std::string text = s.RowText(row);
  // Columns count from 1, so column 30 is index 29. The size check keeps substr from throwing on a
  // shorter row; a row of exactly 29 characters gives "" from substr itself.
  return text.size() < kPanelColumn - 1 ? std::string() : text.substr(kPanelColumn - 1);
}

// Looks at the whole rows, so text to the left of the panel's column would also count as not
// blank.
bool PanelBlank(const PtySession& s) {
  return s.RowText(4).empty() && s.RowText(5).empty() && s.RowText(6).empty();
}

// Gives the keys to press for a line: "sad" with from "as" and to "xk" becomes "kxd". Characters
// not in from stay as they are, and to must be at least as long as from. Each character is looked
// up once, so a replacement is not translated again.
std::string Translated(std::string_view line, std::string_view from, std::string_view to) {
  std::string keys(line);
  for (char& c : keys) {
    const auto i = from.find(c);
    if (i != std::string_view::npos) c = to[i];
  }
  return keys;
}

TEST_F(SettingsTest, KeyTranslationMakesAKeyCountAsItsLetter) {
  // x stands for a, k for s; s itself now gives d.
  dir_.Write("eng.trn", CrLf({"xa", "ks", "sd"}));
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  const std::string keys = Translated(line, "as", "xk");

  // One-based column of the first s. Without an s, find gives npos, which becomes -1 and then 0,
  // and the assertion below stops the test.
  const int p = static_cast<int>(line.find('s')) + 1;
  ASSERT_GT(p, 0) << line;
  // With the s in column 1 there is nothing to type or wait for before it.
  if (p > 1) {
    s->Send(keys.substr(0, static_cast<std::size_t>(p - 1)));
    ASSERT_TRUE(WaitForEcho(*s, line, p - 1));
  }
  // The line awaits an s here, but the s key now gives d, so the press must count as an error and
  // show the translated letter.
  s->Send("s");
  ASSERT_TRUE(s->WaitFor("the translated wrong key", [&] {
    return s->At(p, 2) == CellOf(U'd', 12) && s->CursorColumn() == p;
  }));
  // The wrong key did not move the cursor, so typing resumes at the same position, this time with
  // k for the awaited s.
  s->Send(keys.substr(static_cast<std::size_t>(p - 1)));
  ASSERT_TRUE(WaitForEcho(*s, line, kLineLength));
  // The correct key has painted over the red d, yet the error stays counted in the panel.
  ExpectColors(*s, 2, 1, kLineLength, 10);
  EXPECT_EQ(PanelText(*s, 6), "errors   : 1");
}

TEST_F(SettingsTest, ScreenTextsLabelThePanelAndTheKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> lng;  // empty: no file
    const char* speed_label;
    const char* unit;
    const char* rhythm_label;
    const char* errors_label;
    std::optional<KeyLetters> keys;  // none: the picture's own
  };
  const Case kCases[] = {
      {"defaults", {}, "speed    :", "sim/min", "arrhytmic:", "errors   :", std::nullopt},
      {"from eng.lng",
       {"Screen texts", "of a test", "language", "Tempo:", "cpm", "Rhythm:", "Mistakes:", "free",
        "text", "QWERTYUIOP{}", "ASDFGHJKL:\"", "ZXCVBNM<>?"},
       "Tempo:",
       "cpm",
       "Rhythm:",
       "Mistakes:",
       KeyLetters{{U"QWERTYUIOP{}", U"ASDFGHJKL:\"", U"ZXCVBNM<>?"}, U""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, so the eng.lng of one is not there for another.
    TempDir dir;
    WriteLanguage(dir);
    if (!c.lng.empty()) dir.Write("eng.lng", CrLf(c.lng));
    auto s = StartTrainer(dir);
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(s->WaitFor("the keyboard's letters",
                           [&] { return c.keys ? PictureShown(*s, *c.keys) : PictureShown(*s); }));

    ASSERT_TRUE(TypeLine(*s, line, 1, 1));
    EXPECT_TRUE(PanelBlank(*s)) << "no panel after the first key\n" << s->Dump();
    ASSERT_TRUE(TypeLine(*s, line, 2, 2));
    ASSERT_TRUE(s->WaitFor("the panel", [&] { return !PanelText(*s, 6).empty(); }));
    const std::string speed = PanelText(*s, 4);
    const std::string rhythm = PanelText(*s, 5);
    // The figures depend on how fast the test types, so only the label in front and the unit
    // behind are compared. rfind with position 0 tests for a prefix.
    EXPECT_EQ(speed.rfind(std::string(c.speed_label) + " ", 0), 0u) << speed;
    EXPECT_TRUE(speed.ends_with(std::string(" ") + c.unit)) << speed;
    EXPECT_EQ(rhythm.rfind(std::string(c.rhythm_label) + " ", 0), 0u) << rhythm;
    EXPECT_TRUE(rhythm.ends_with("%")) << rhythm;
    EXPECT_EQ(PanelText(*s, 6), std::string(c.errors_label) + " 0");
    for (const int row : {4, 5, 6}) {
      EXPECT_EQ(s->Text(1, row, kPanelColumn - 1), std::string(kPanelColumn - 1, ' '));
      ExpectColors(*s, row, kPanelColumn, kPanelColumn + 9, 12);
    }
  }
}

TEST_F(SettingsTest, PanelCountsTheWrongKeysOfTheCurrentLine) {
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  const std::string wrong(1, WrongKey("asd"));
  // Reads the screen anew at each call, so it can serve as a wait condition. The whole text is
  // compared: "1" does not match a count of 10.
  auto errors_shown = [&](const std::string& count) {
    return PanelText(*s, 6) == "errors   : " + count;
  };

  // A wrong key at position 2 leaves the panel alone; the next correct key draws it.
  ASSERT_TRUE(TypeLine(*s, line, 1, 1));
  s->Send(wrong);
  ASSERT_TRUE(s->WaitFor("the error at 2", [&] {
    return s->At(2, 2).fg == 12 && s->CursorColumn() == 2 && s->CursorRow() == 2;
  }));
  EXPECT_TRUE(PanelBlank(*s)) << s->Dump();
  ASSERT_TRUE(TypeLine(*s, line, 2, 2));
  ASSERT_TRUE(s->WaitFor("1 error on the panel", [&] { return errors_shown("1"); }));

  // From position 3 on, a wrong key redraws it at once.
  s->Send(wrong);
  ASSERT_TRUE(s->WaitFor("2 errors on the panel", [&] {
    return errors_shown("2") && s->At(3, 2).fg == 12 && s->CursorColumn() == 3;
  }));
  ASSERT_TRUE(TypeLine(*s, line, 3, kLineLength));
  EXPECT_TRUE(errors_shown("2")) << s->Dump();

  // The next line keeps the old figures until its second character is typed.
  s->Send(kEnter);
  const std::string next = WaitForLine(*s, "asd", line);
  ASSERT_FALSE(next.empty());
  ASSERT_TRUE(TypeLine(*s, next, 1, 1));
  EXPECT_TRUE(errors_shown("2")) << s->Dump();
  ASSERT_TRUE(TypeLine(*s, next, 2, 2));
  // No wrong key was typed on this line, so the count restarts at 0 instead of carrying on from 2.
  ASSERT_TRUE(s->WaitFor("the count of the new line", [&] { return errors_shown("0"); }));
}

TEST_F(SettingsTest, ColorFileColoursTheScreen) {
  // A value may be decimal or, after $, hexadecimal with the background in the high digit: $17 is
  // 7 on 1, $4F is 15 on 4. Text after a blank is ignored, as in "2 typed text".
  std::vector<std::string> ini = {"Colours",      "of the screen", "$17", "14", "13",
                                  "2 typed text", "$4F",           "6",   "5",  "fingers"};
  langdata::ColorSettings colors;
  colors.KeyboardColor = 5;
  for (int k = 1; k <= 8; ++k) {
    colors.FingerColor[static_cast<std::size_t>(k - 1)] = static_cast<TextAttribute>(k + 1);
    colors.HomeKeyColor[static_cast<std::size_t>(k - 1)] = static_cast<TextAttribute>(0x70 | k);
    ini.push_back(std::to_string(k + 1) + " $7" + std::to_string(k));
  }
  dir_.Write("color.ini", CrLf(ini));
  auto s = StartTrainer(dir_);
  const std::string line = WaitForLine(*s);
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(TypeLine(*s, line, 1, 2));
  s->Send(std::string(1, WrongKey("asd")));
  // Waits for the character only, not its colours, so a wrong colour fails in the checks below and
  // not as a timeout.
  ASSERT_TRUE(s->WaitFor("the wrong key and the panel", [&] {
    return s->At(3, 2).ch == static_cast<char32_t>(WrongKey("asd")) && !PanelText(*s, 6).empty();
  }));

  ExpectColors(*s, 1, 1, kLineLength, 14);
  ExpectColors(*s, 2, 1, 2, 2);
  EXPECT_EQ(s->At(3, 2).fg, 15);
  EXPECT_EQ(s->At(3, 2).bg, 4);
  ExpectColors(*s, 2, 4, kLineLength, 14);  // the echo row was cleared in the line's colour
  ExpectColors(*s, 3, 1, 80, 7, 1);         // the screen itself
  ExpectColors(*s, 4, 1, kPanelColumn - 1, 7, 1);
  ExpectColors(*s, 4, kPanelColumn, kPanelColumn + 9, 6);
  ExpectColors(*s, 25, 1, 80, 9);
  ExpectPictureColors(*s, colors);
}

TEST(SettingsFailureTest, InvalidNumberInTheColorFileEndsWithStatus106) {
  struct Case {
    const char* name;
    int line;  // one-based line of color.ini that holds the bad token
    const char* token;
  };
  const Case kCases[] = {
      {"a comma behind the number", 3, "7,"},
      {"a word", 6, "green"},
      {"a lone dollar sign", 12, "$ 11"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteLanguage(dir);
    std::vector<std::string> ini = {"Colours", "", "7", "15", "11", "10", "12", "12", "1", ""};
    // Completes the file with valid finger lines, so the token put in below is its only bad entry.
    for (int k = 0; k < 8; ++k) ini.push_back("10 10");
    ini[static_cast<std::size_t>(c.line - 1)] = c.token;
    dir.Write("color.ini", CrLf(ini));
    auto s = StartTrainer(dir);
    // The exit comes first: the checks after it look at what the ended program left on the normal
    // screen.
    EXPECT_EQ(s->WaitExit(), 106);
    EXPECT_FALSE(s->AltScreen());
    EXPECT_TRUE(s->ScreenContains("106")) << s->Dump();
    EXPECT_TRUE(s->ScreenContains("color.ini")) << s->Dump();
    EXPECT_TRUE(s->TerminalCooked());
  }
}

}  // namespace
}  // namespace tapir::e2e
