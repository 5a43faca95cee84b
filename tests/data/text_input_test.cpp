// The language builder's text cleaning, on small fixtures.
#include "language/text_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/language_model.hpp"
#include "platform/utf8.hpp"

namespace tapir::tools {
namespace {

std::vector<std::u32string> Lines(const std::string& utf8) {
  std::size_t line = 0;
  std::size_t column = 0;
  return DecodeLines(utf8, line, column).value();
}

std::string Joined(const std::vector<std::u32string>& lines) {
  std::string out;
  for (const std::u32string& l : lines) out += platform::EncodeUtf8(l) + "|";
  return out;
}

TEST(TextInputTest, DecodesLinesAndFindsTheFirstMalformedByte) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* lines;  // nullptr: malformed
    std::size_t line;
    std::size_t column;
  };
  const Case kCases[] = {
      {"CR LF and LF", "ab\r\ncd\nef", "ab|cd|ef|", 0, 0},
      {"UTF-8 letters", "\xC3\xA4\xD1\x8F\n", "äя|", 0, 0},
      {"Latin-1 byte", "ok\nab\xE9z\n", nullptr, 2, 3},
      {"cut off", "ab\xE2\x94", nullptr, 1, 3},
      {"overlong", "\xC0\xAF", nullptr, 1, 1},
      {"surrogate", "x\n\n\xED\xA0\x80", nullptr, 3, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::size_t line = 0;
    std::size_t column = 0;
    const auto lines = DecodeLines(c.bytes, line, column);
    if (c.lines == nullptr) {
      ASSERT_FALSE(lines.has_value());
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(column, c.column);
    } else {
      ASSERT_TRUE(lines.has_value());
      EXPECT_EQ(Joined(*lines), c.lines);
    }
  }
}

TEST(TextInputTest, StripRoffKeepsTheProse) {
  const std::string page =
      ".\\\" a comment\n"
      ".TH LS 1\n"
      ".SH NOM\n"
      "ls \\- afficher le \\fBcontenu\\fR d'un r\\['e]pertoire\n"
      ".B \"mot gras\"\n"
      ".TP\n"
      ".nf\n"
      "code ignored\n"
      ".fi\n"
      ".TS\n"
      "table;ignored\n"
      ".TE\n"
      ".de XX\n"
      "macro body\n"
      "..\n"
      "fin\\(emde \\*(lqligne\\*(rq\\s-1petit\\s0 \\c\n";
  EXPECT_EQ(Joined(StripRoff(Lines(page))),
            "NOM|ls - afficher le contenu d'un r pertoire| mot gras |fin de  ligne petit |");
}

TEST(TextInputTest, CleanFortunesDropsMarkersAttributionsAndPictures) {
  const std::string text =
      "Q: Why?\n"
      "A: Because.\n"
      "%\n"
      "\t\t-- Mark Twain\n"
      "  /\\_/\\  ( o.o )\n"
      "plain line\n";
  EXPECT_EQ(Joined(CleanFortunes(Lines(text))), " Why?| Because.||plain line|");
}

TEST(TextInputTest, ProseFiltersBlankOutWhatIsNoProse) {
  struct Case {
    const char* name;
    void (*filter)(std::vector<std::u32string>&);
    const char* text;
    const char* result;
  };
  const Case kCases[] = {
      {"technical words", DropTechnicalWords,
       "see /usr/bin, ls --all -l www.debian.org a_b x=1 2nd ok.\n",
       "see           ls                                     ok.|"},
      {"a hyphen between words stays", DropTechnicalWords, "well-known - yes\n",
       "well-known - yes|"},
      {"English lines", DropEnglishLines,
       "Ceci est une phrase en français.\nThis is the text of the manual.\ncourt the\n",
       "Ceci est une phrase en français.|court the|"},
      {"names", DropNames, "He met Mary, Ann and Bob. Then it rained.\n",
       "He met     ,     and    . Then it rained.|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u32string> lines = Lines(c.text);
    c.filter(lines);
    EXPECT_EQ(Joined(lines), c.result);
  }
}

TEST(LetterStreamTest, ReducesToLettersAndSingleBlanks) {
  struct Case {
    const char* name;
    bool drop_apostrophe_words;
    const char* text;
    const char* stream;
  };
  const Case kCases[] = {
      {"kept", false, "Don't  STOP, l'uomo!", "don t stop l uomo "},
      {"apostrophe words dropped", true, "Don't  STOP, l’uomo! rock'", " stop rock "},
      {"Cyrillic and Polish letters lower-cased", false, "ŁĄKA Ёлка", "łąka ёлка "},
      {"backspace erases", false, "ca'\bt", "cat "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LetterStream stream(U"", c.drop_apostrophe_words);
    for (const std::u32string& line : Lines(c.text)) stream.AddLine(line);
    EXPECT_EQ(platform::EncodeUtf8(stream.Text()), c.stream);
  }
}

}  // namespace
}  // namespace tapir::tools
