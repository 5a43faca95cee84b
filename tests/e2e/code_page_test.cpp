// A language written in another code page: its letters on the screen and from the keyboard as
// UTF-8, the frames unchanged, and files in UTF-8 refused with the command that converts them.
#include <gtest/gtest.h>

#include "e2e/keyboard_picture.hpp"
#include "e2e/language_screen.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

// Three Polish letters in code page 852: a-ogonek, l-stroke, z-dot.
constexpr char kPolishBytes[] = "\xA5\x88\xBE";
// Held as code points because screen cells compare as char32_t. They are the lower-case letters
// that WritePolish gives as the bytes 0xA5, 0x88 and 0xBE.
constexpr std::u32string_view kPolishLetters = U"ąłż";

void WritePolish(const TempDir& dir) {
  // Each pair holds the capital and then the small letter, so 0xA4 0xA5 is Ą ą in page 852. The 3
  // counts the pairs and must change with them, as must the 3 given to FourGramFile.
  dir.Write("pol.alp",
            CrLf({"Polish test", "3", "\xA4\xA5", "\x9D\x88", "\xBD\xBE", "code page 852"}));
  dir.Write("pol.gl4", FourGramFile(3));
  // Position decides what a text is for, so the empty lines must stay. A literal is split where a
  // hex digit follows an escape: "\xA9d" would be read as one escape with three digits.
  dir.Write("pol.lng", CrLf({"", "", "",
                             "pr\xA9"
                             "dko:",
                             "zn/min", "rytm:",
                             "b\x88\xA9"
                             "dy:",
                             "", "", "qwertyuiop\xA5\xBE", "asdfghjkl\x88'", "zxcvbnm,.\xAB"}));
}

TEST(CodePageE2eTest, LettersOfTheLanguagesPageAreShownAndTypedAsUtf8) {
  TempDir dir;
  WritePolish(dir);
  auto s = StartTrainer(dir, {"pol"});
  const std::u32string line = WaitForLetterLine(*s, kPolishLetters);
  // Stops here on a failed wait, since line[0] is read below.
  ASSERT_FALSE(line.empty());
  EXPECT_TRUE(KeyRowsShown(*s, {U"qwertyuiopąż", U"asdfghjklł'", U"zxcvbnm,.ź"}));

  // A letter of the page that is not the awaited one is wrong and marked in its cell.
  const char32_t wrong = line[0] == U'ą' ? U'ł' : U'ą';
  // The choice always differs from the awaited letter: ł when ą is awaited, otherwise ą.
  s->Send(Utf8(std::u32string(1, wrong)));
  ASSERT_TRUE(s->WaitFor("the wrong letter in red", [&] {
    return s->At(1, 2) == CellOf(wrong, 12) && s->CursorColumn() == 1;
  }));
  // The awaited letters, typed as UTF-8, count as correct.
  s->Send(Utf8(line));
  // The wrong key left the cursor in column 1, so the whole line is typed from its first letter,
  // overwriting the marked cell.
  ASSERT_TRUE(WaitForLetterEcho(*s, line, kLineLength));
  ExpectColors(*s, 2, 1, kLineLength, 10);
  // The label comes from pol.lng, where ł and ę are the bytes 0x88 and 0xA9. The count stays at
  // the one wrong key.
  EXPECT_EQ(s->Text(30, 6, 8), "błędy: 1");
  s->Send(kEsc);
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send("x");
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST(CodePageE2eTest, FilesInUtf8AreRefusedWithTheCommandThatConvertsThem) {
  struct Case {
    const char* name;
    const char* file;
    std::string contents;
    const char* command;
  };
  // The page in the command follows the alphabet: CP437 when it names none, CP866 when it names
  // page 866, even if the refused file is the .lng.
  const Case kCases[] = {
      {"alphabet without a page", "lang.alp", CrLf({"German", "1", "Ää"}),
       "iconv -f UTF-8 -t CP437 'lang.alp' > 'lang.alp.new' && mv 'lang.alp.new' 'lang.alp'"},
      {"screen texts of a page-866 language", "lang.lng",
       CrLf({"", "", "", "скорость:", "зн/мин", "ритм:", "ошибки:"}),
       "iconv -f UTF-8 -t CP866 'lang.lng' > 'lang.lng.new'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("lang.alp", CrLf({"Russian", "1", "\x80\xA0", "code page 866"}));
    dir.Write("lang.gl4", FourGramFile(1));
    // In the first case this replaces the valid lang.alp written above. In the second that
    // alphabet stays and supplies the page.
    dir.Write(c.file, c.contents);
    const PipedResult r = RunPiped(TrainerBinary(), {"lang"}, dir.path(), BaseEnvironment());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("\"") + c.file + "\" is written in UTF-8"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.command), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST(CodePageE2eTest, TheConversionCommandWorksPastedIntoTheShellForANameWithAQuote) {
  TempDir dir;
  dir.Write("it's.alp", CrLf({"German", "1", "\xC3\x84\xC3\xA4"}));  // Ää in UTF-8
  dir.Write("it's.gl4", FourGramFile(1));
  const PipedResult refused = RunPiped(TrainerBinary(), {"it's"}, dir.path(), BaseEnvironment());
  EXPECT_EQ(refused.status, 1);
  // The command is the first line of the message indented by two spaces; start + 3 skips the line
  // break and both spaces.
  const std::size_t start = refused.err.find("\n  ");
  ASSERT_NE(start, std::string::npos) << refused.err;
  const std::size_t end = refused.err.find('\n', start + 3);
  const std::string command = refused.err.substr(start + 3, end - (start + 3));
  // Runs in the test folder because the command names its files without a path.
  const PipedResult pasted = RunPiped("/bin/sh", {"-c", command}, dir.path(), BaseEnvironment());
  EXPECT_EQ(pasted.status, 0) << command << "\n" << pasted.err;
  // The UTF-8 pairs C3 84 and C3 A4 have become the single bytes 8E and 84, so the trainer started
  // next accepts the file.
  EXPECT_EQ(dir.Read("it's.alp"), CrLf({"German", "1", "\x8E\x84"}));  // in code page 437
  auto s = StartTrainer(dir, {"it's"});
  EXPECT_TRUE(s->WaitFor("the banner", [&] { return s->Row(25).find("F1") != std::string::npos; }));
  s->Send(kCtrlC);
  EXPECT_EQ(s->WaitExit(), 255);
}

}  // namespace
}  // namespace tapir::e2e
