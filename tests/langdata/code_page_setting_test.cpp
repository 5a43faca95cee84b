#include "langdata/code_page_setting.hpp"

#include <gtest/gtest.h>

#include <string>

#include "files_test.hpp"

namespace tapir::langdata {
namespace {

using testing::ExitStatusOf;

using CodePageSettingTest = testing::FilesTest;

TEST_F(CodePageSettingTest, TheAlphabetNamesItsPageBehindTheLetters) {
  struct Case {
    const char* name;
    const char* alp;  // nullptr: no file
    int page;         // 0: the program stops
  };
  const Case kCases[] = {
      {"no alphabet", nullptr, 437},
      {"no page named", "Latin\r\n2\r\naa\r\nbb\r\n", 437},
      {"page 850", "Latin\r\n2\r\naa\r\nbb\r\ncode page 850\r\n", 850},
      {"page 852 after a free line", "Polish\r\n1\r\naa\r\nfree text\r\ncode page 852\r\n", 852},
      {"page 866, trailing blank", "Russian\r\n1\r\naa\r\ncode page 866 \r\n", 866},
      {"page 437 named", "Latin\r\n1\r\naa\r\ncode page 437\r\n", 437},
      // A letter line is never taken for the setting.
      {"letter line", "Latin\r\n1\r\ncode page 850\r\n", 437},
      {"unsupported page", "Greek\r\n1\r\naa\r\ncode page 737\r\n", 0},
      {"no number", "Latin\r\n1\r\naa\r\ncode page cp850\r\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    files.Remove("lang.alp");
    if (c.alp != nullptr) WriteFile("lang.alp", c.alp);
    if (c.page == 0) {
      std::string message;
      EXPECT_EQ(ExitStatusOf([&] { LanguageCodePage(files, "lang"); }, &message), 1);
      EXPECT_NE(message.find("\"lang.alp\""), std::string::npos) << message;
      EXPECT_NE(message.find("437, 850, 852 and 866"), std::string::npos) << message;
    } else {
      EXPECT_EQ(LanguageCodePage(files, "lang").number, c.page);
    }
  }
}

TEST(LooksLikeUtf8Test, TellsUtf8TextFromCodePageText) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  };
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
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }), -1);
  WriteFile("lang.lng", "a\r\nb\r\nc\r\nVelocidade\r\n\xC3\xA3\r\n");
  std::string message;
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }, &message), 1);
  EXPECT_NE(message.find("\"lang.lng\" is written in UTF-8"), std::string::npos) << message;
  EXPECT_NE(message.find("iconv -f UTF-8 -t CP850 'lang.lng' > 'lang.lng.new'"), std::string::npos)
      << message;
  // The same file in the code page passes.
  WriteFile("lang.lng", "a\r\nb\r\nc\r\nVelocidade\r\n\xC6\r\n");
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }), -1);
  WriteFile("lang.trn", "\xC3\xB1n\r\n");
  EXPECT_EQ(ExitStatusOf([&] { CheckLanguageEncoding(files, "lang", page); }, &message), 1);
  EXPECT_NE(message.find("\"lang.trn\""), std::string::npos) << message;
}

}  // namespace
}  // namespace tapir::langdata
