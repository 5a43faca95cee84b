/*
 * Checks how a language's code page is read from its alphabet file, how UTF-8 is told from code
 * page text, and how language files written in UTF-8 are refused. The fixture tests write small
 * files byte by byte into the in-memory service and then call the function under test on the
 * language's base name. Calls that may stop the program run inside ExitStatusOf, which gives the
 * exit status, or -1 when the call simply returns. Files stay in the service from one case of a
 * loop to the next, so each loop removes, overwrites or names them apart.
 */
#include "langdata/code_page_setting.hpp"

#include <gtest/gtest.h>

#include <string>

#include "files_test.hpp"
#include "langdata/text_file_reader.hpp"

namespace tapir::langdata {
namespace {

using testing::ExitStatusOf;

using CodePageSettingTest = testing::FilesTest;

TEST_F(CodePageSettingTest, TheAlphabetNamesItsPageOnALineOfItsOwnBehindTheLetters) {
  struct Case {
    const char* name;
    std::string alp;  // empty: no file
    int page;         // 0: the program stops
  };
  // The second line gives the number of letter lines, here 1, so "aa" ends the alphabet and
  // whatever a case appends is the first text that may hold the setting.
  const std::string kLetters = "Latin\r\n1\r\naa\r\n";
  // A page of 437 stands both for the setting naming it and for no setting found. Of the oversized
  // numbers, 1234567890 still fits a 32-bit int while the one of twenty digits exceeds 64 bits;
  // both must be refused, neither wrapping to some page nor falling back to 437.
  const Case kCases[] = {
      {"no alphabet", "", 437},
      {"no page named", "Latin\r\n2\r\naa\r\nbb\r\n", 437},
      {"page 850", "Latin\r\n2\r\naa\r\nbb\r\ncode page 850\r\n", 850},
      {"page 852 after a free line", kLetters + "free text\r\ncode page 852\r\n", 852},
      {"page 866, trailing blank", kLetters + "code page 866 \r\n", 866},
      {"page 437 named", kLetters + "code page 437\r\n", 437},
      {"page 737", kLetters + "code page 737\r\n", 737},
      {"page 775", kLetters + "code page 775\r\n", 775},
      {"page 857", kLetters + "code page 857\r\n", 857},
      {"page 865", kLetters + "code page 865\r\n", 865},
      {"page 1125, four digits", kLetters + "code page 1125\r\n", 1125},
      {"the first of two", kLetters + "code page 850\r\ncode page 852\r\n", 850},
      {"words in any case", kLetters + "Code Page 850\r\n", 850},
      {"tabs between and around", kLetters + "\tcode\tpage\t852\t\r\n", 852},
      {"leading zero", kLetters + "code page 0850\r\n", 850},
      // A line feed alone ends a line there too: a line added by echo, or a file's last line.
      {"ended by a line feed at the end", kLetters + "code page 850\n", 850},
      {"ended by a line feed, more behind", kLetters + "code page 852\nfree\r\n", 852},
      {"behind a line ended by a line feed", kLetters + "free\ncode page 866\r\n", 866},
      // Any other line is free text, as in the files written before the setting existed.
      {"free text naming a page", kLetters + "code page 1252 was used for the letters\r\n", 437},
      {"a word for the number", kLetters + "code page Windows-1252\r\n", 437},
      {"a word glued to the number", kLetters + "code page cp850\r\n", 437},
      {"a signed number", kLetters + "code page +850\r\n", 437},
      {"words in front", kLetters + "the code page 850\r\n", 437},
      {"no number", kLetters + "code page\r\n", 437},
      {"words glued", kLetters + "codepage 850\r\n", 437},
      // A letter line is never taken for the setting, nor the line a short letter line takes
      // with it, just as the alphabet's loader reads them.
      {"letter line", "Latin\r\n1\r\ncode page 850\r\n", 437},
      {"line taken by a one-character letter", "Latin\r\n1\r\na\r\ncode page 850\r\n", 437},
      // A line that is nothing but a code page the program lacks is refused, whatever its size.
      {"unsupported page", kLetters + "code page 1251\r\n", 0},
      {"ten digits", kLetters + "code page 1234567890\r\n", 0},
      {"twenty digits", kLetters + "code page 99999999999999999999\r\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the case that has no file could find the alphabet of an earlier one.
    files.Remove("lang.alp");
    if (!c.alp.empty()) WriteFile("lang.alp", c.alp);
    if (c.page == 0) {
      std::string message;
      EXPECT_EQ(ExitStatusOf([&] { LanguageCodePage(files, "lang"); }, &message), 1);
      EXPECT_NE(message.find("\"lang.alp\" names code page \""), std::string::npos) << message;
      // The message lists every supported page, so this text has to change together with the set
      // of pages.
      EXPECT_NE(message.find("437, 737, 775, 850, 852, 857, 865, 866 and 1125"), std::string::npos)
          << message;
    } else {
      EXPECT_EQ(LanguageCodePage(files, "lang").number, c.page);
    }
  }
}

// True needs two things: at least one multi-byte sequence, and no byte anywhere that breaks the
// encoding. Pure ASCII is therefore false, as it reads the same either way and needs no
// conversion.
TEST(LooksLikeUtf8Test, TellsUtf8TextFromCodePageText) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  };
  // Well-formed lead and continuation bytes are not enough: C0 AF would be a two-byte form of "/",
  // and ED A0 80 would be U+D800, neither of which UTF-8 allows. E2 94 lacks the third byte that
  // makes E2 94 80 a box line.
  const Case kCases[] = {
      {"ASCII only", "abc\r\n", false},
      {"empty", "", false},
      {"u umlaut in UTF-8", "\xC3\xBC\xC3\xBC\r\n", true},
      {"Cyrillic in UTF-8", "\xD1\x8F\xD1\x8F", true},
      {"u umlaut in code page 437", "\x81\x81\r\n", false},
      {"Cyrillic in code page 866", "\xEF\xEF\r\n", false},
      {"a lead byte with no continuation", "\xC3 ", false},
      {"cut off at the end", "ab\xE2\x94", false},
      {"overlong form", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"three-byte box line", "\xE2\x94\x80", true},
      {"valid UTF-8 and a stray byte", "\xC3\xBC\x81", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8);
  }
}

TEST_F(CodePageSettingTest, AUtf8FileIsRefusedWithTheCommandThatConvertsIt) {
  const platform::CodePage& page = *platform::FindCodePage(850);
  WriteFile("lang.alp", "Latin\r\n1\r\naa\r\ncode page 850\r\n");
  // Only the alphabet exists at this point, so missing .lng and .trn files are no reason to stop.
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }), -1);
  // C3 A3 is ã in UTF-8; the single byte C6 written further down is the same letter in code page
  // 850. C6 followed by a carriage return is a lead byte without its continuation, so that version
  // does not pass for UTF-8.
  WriteFile("lang.lng", "a\r\nb\r\nc\r\nVelocidade\r\n\xC3\xA3\r\n");
  std::string message;
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }, &message), 1);
  EXPECT_NE(message.find("\"lang.lng\" is written in UTF-8"), std::string::npos) << message;
  EXPECT_NE(message.find("iconv -f UTF-8 -t CP850 'lang.lng' > 'lang.lng.new'"), std::string::npos)
      << message;
  // The same file in the code page passes.
  WriteFile("lang.lng", "a\r\nb\r\nc\r\nVelocidade\r\n\xC6\r\n");
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }), -1);
  // The .lng file is in the code page by now, so the refusal can only come from this one.
  WriteFile("lang.trn", "\xC3\xB1n\r\n");
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }, &message), 1);
  EXPECT_NE(message.find("\"lang.trn\""), std::string::npos) << message;
}

// The command is meant to be pasted into a shell, so the name stands in single quotes, where
// blanks and $ are literal. A quote inside the name closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'. A name starting with a dash gets ./ in front, or iconv
// and mv would take it for an option.
TEST_F(CodePageSettingTest, TheCommandQuotesTheFileNameForTheShell) {
  struct Case {
    const char* language;
    const char* command;
  };
  const Case kCases[] = {
      {"lang",
       "iconv -f UTF-8 -t CP437 'lang.trn' > 'lang.trn.new' && mv 'lang.trn.new' 'lang.trn'"},
      {"it's",
       "iconv -f UTF-8 -t CP437 'it'\\''s.trn' > 'it'\\''s.trn.new' && "
       "mv 'it'\\''s.trn.new' 'it'\\''s.trn'"},
      {"-x", "iconv -f UTF-8 -t CP437 './-x.trn' > './-x.trn.new' && mv './-x.trn.new' './-x.trn'"},
      {"/my $dir/x",
       "iconv -f UTF-8 -t CP437 '/my $dir/x.trn' > '/my $dir/x.trn.new' && "
       "mv '/my $dir/x.trn.new' '/my $dir/x.trn'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.language);
    WriteFile(std::string(c.language) + ".trn", "\xC3\xB1n\r\n");
    std::string message;
    EXPECT_EQ(
        ExitStatusOf([&] { CheckLanguageEncoding(files, c.language, platform::kCodePage437); },
                     &message),
        1);
    // The line break and two blanks tie the match to the start of the command, which stands on a
    // line of its own.
    EXPECT_NE(message.find(std::string("\n  ") + c.command), std::string::npos) << message;
  }
}

TEST_F(CodePageSettingTest, AFileIsLookedAtAsFarAsItIsRead) {
  const std::string kUtf8Line = "\xC3\xA3\r\n";
  // A carriage return alone ends a line, so this string uses up all the lines that are read and
  // anything appended lies beyond them.
  const std::string kPastTheLastLine(TextFileReader::kMaxLines, '\r');
  struct Case {
    const char* name;
    std::string lng;
    bool refused;
  };
  // Bytes that are not read must not sway the answer in either direction. The stray 81 would make
  // the whole file invalid UTF-8, yet the file is refused because the part read is valid. In the
  // last case 1A parts C3 from A3, which together would be ã, so no complete sequence is left.
  const Case kCases[] = {
      {"UTF-8 on the last line read", std::string(TextFileReader::kMaxLines - 1, '\r') + kUtf8Line,
       true},
      {"UTF-8 only behind it", kPastTheLastLine + kUtf8Line, false},
      {"UTF-8 with a stray byte behind the last line", kUtf8Line + kPastTheLastLine + "\x81", true},
      {"UTF-8 only behind a line too long",
       std::string(TextFileReader::kMaxLineBytes + 1, 'x') + kUtf8Line, false},
      {"UTF-8 cut off where the data end", "ab\xC3\x1a\xA3\r\n", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("lang.lng", c.lng);
    // Status 1 is the refusal; -1 means that the check returned and the file was accepted.
    EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", platform::kCodePage437); }),
              c.refused ? 1 : -1);
  }
}

}  // namespace
}  // namespace tapir::langdata
