// The language builder's text cleaning, on small fixtures.
#include "language/text_input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/utf8.hpp"

namespace tapir::tools {
namespace {

// Runs small texts through the decoder, the line cleaners, the prose filters and the English test,
// and compares what comes out with expected strings. Lines decodes a fixture into code point
// lines, Kept pushes these in order through one cleaner, and Joined turns what is left into a
// single UTF-8 string to compare. The roff cleaner also takes a RoffState that its callers own, so
// the tests decide how long an open block or font lasts. Lines unwraps the decoded result
// unchecked, so its fixtures must be well-formed UTF-8.
std::vector<std::u32string> Lines(const std::string& utf8) {
  std::size_t line = 0;
  std::size_t column = 0;
  return DecodeLines(utf8, line, column).value();
}

std::string Joined(const std::vector<std::u32string>& lines) {
  std::string out;
  // The bar ends each line rather than separating two, so an empty line that was kept shows as ||
  // while a dropped one leaves no trace.
  for (const std::u32string& l : lines) out += platform::EncodeUtf8(l) + "|";
  return out;
}

// The lines that a line cleaner keeps, cleaned, when the text's lines are pushed through it in
// order.
std::string Kept(const std::string& utf8,
                 const std::function<std::optional<std::u32string>(std::u32string_view)>& clean) {
  std::vector<std::u32string> kept;
  for (const std::u32string& line : Lines(utf8)) {
    // Tests the optional, not its text: a line cleaned down to nothing is still kept.
    if (std::optional<std::u32string> text = clean(line)) kept.push_back(*text);
  }
  return Joined(kept);
}

TEST(TextInputTest, DecodesLinesAndFindsTheFirstMalformedByte) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* lines;  // nullptr: malformed
    std::size_t line;
    std::size_t column;
  };
  // Lines and columns count from 1, and the column is that of the sequence's first byte: the
  // cut-off E2 94 after "ab" is reported at 3, not at the end of the text.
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
    // The position is compared for malformed rows only; the zeros in the good rows are fillers.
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
  RoffState state;
  // Captures the state by reference, so that what .TS opens on one line still holds on the next,
  // until .TE.
  const auto strip = [&state](std::u32string_view line) { return StripRoffLine(line, state); };
  // Special characters and quotes turn into blanks, while font and size changes vanish: \(em parts
  // "fin" from "de", but \s-1 adds nothing before "petit".
  EXPECT_EQ(Kept(page, strip),
            "NOM|ls - afficher le contenu d'un r pertoire| mot gras |fin de  ligne petit |");
  EXPECT_TRUE(state.block_end.empty());

  // The state is what a block leaves open from one line to the next.
  RoffState open;
  EXPECT_FALSE(StripRoffLine(U".EX", open).has_value());
  // The end is stored without its leading dot.
  EXPECT_EQ(open.block_end, U"EE");
  EXPECT_FALSE(StripRoffLine(U"example", open).has_value());
  EXPECT_FALSE(StripRoffLine(U".EE", open).has_value());
  EXPECT_EQ(StripRoffLine(U"prose", open), U"prose");
}

TEST(TextInputTest, StripRoffDropsLiteralTextWhenAsked) {
  struct Case {
    const char* page;
    const char* kept;  // each kept line and a |, blanks squeezed
  };
  // In the two-font macros the arguments take turns: .IR drops "subtype" and "plik" as italic and
  // keeps the roman " i " between them.
  const Case kCases[] = {
      {"Polecenie \\fBmount\\fR montuje \\fIsystem\\fP plik\\['o]w.", "Polecenie montuje plik w.|"},
      {"\\f(CWdysk\\f[] i \\f3gruby\\f1 oraz \\f[BI]oba\\f[R] koniec", "i oraz koniec|"},
      // A font set on one line holds on the next, escapes inside it dropped with it.
      {"dalej \\fBpogrubione \\(em\nnadal\\fR tekst", "dalej|tekst|"},
      {".B \\-\\-uuid\n.I subtype\n.BI foo bar", ""},
      {".BR ls (1),\n.IR subtype \" i \" plik\n.RB \"zwykły tekst\" \\-v", "(1),|i|zwykły tekst|"},
      {".SH \"OPIS POLECENIA\"\n.SB mały\n.SS \\fBOpcje\\fR programu", "OPIS POLECENIA|programu|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    // A fresh state for each row, or a font left open by one page would swallow the start of the
    // next.
    RoffState state{.block_end = {}, .drop_literals = true, .literal = false};
    std::string kept = Kept(c.page, [&state](std::u32string_view line) {
      std::optional<std::u32string> text = StripRoffLine(line, state);
      if (!text) return text;
      std::u32string squeezed;
      for (char32_t ch : *text) {
        // Skips leading and repeated blanks, so at most one is left at the end and a single
        // pop_back removes it.
        if (ch == U' ' && (squeezed.empty() || squeezed.back() == U' ')) continue;
        squeezed.push_back(ch);
      }
      if (!squeezed.empty() && squeezed.back() == U' ') squeezed.pop_back();
      // A line of blanks counts as dropped here, so the .B, .I and .BI row expects no bars at all.
      if (squeezed.empty()) return std::optional<std::u32string>();
      return std::optional<std::u32string>(squeezed);
    });
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(TextInputTest, CleanFortunesDropsMarkersAttributionsAndPictures) {
  const std::string text =
      "Q: Why?\n"
      "A: Because.\n"
      "%\n"
      "\t\t-- Mark Twain\n"
      "  /\\_/\\  ( o.o )\n"
      "plain line\n";
  // Of the three lines between the answer and the plain one, one stays as an empty line, hence the
  // ||.
  EXPECT_EQ(Kept(text, CleanFortuneLine), " Why?| Because.||plain line|");
}

TEST(TextInputTest, ProseFiltersBlankOutWhatIsNoProse) {
  struct Case {
    const char* name;
    void (*filter)(std::u32string&);
    const char* line;
    const char* result;
  };
  // Both filters overwrite with blanks and keep the line's length: "Mary" becomes four blanks.
  // DropNames leaves the comma after it, whereas DropTechnicalWords takes the one after "/usr/bin"
  // too.
  const Case kCases[] = {
      {"technical words", DropTechnicalWords,
       "see /usr/bin, ls --all -l www.debian.org a_b x=1 2nd ok.",
       "see           ls                                     ok."},
      {"a hyphen between words stays", DropTechnicalWords, "well-known - yes", "well-known - yes"},
      {"names", DropNames, "He met Mary, Ann and Bob. Then it rained.",
       "He met     ,     and    . Then it rained."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::u32string line = Lines(c.line).at(0);
    c.filter(line);
    EXPECT_EQ(platform::EncodeUtf8(line), c.result);
  }
}

TEST(TextInputTest, EnglishLinesAreThoseOfFourWordsAQuarterOfThemCommonEnglish) {
  struct Case {
    const char* line;
    bool english;
  };
  // The share includes its limit: 1 of 4 passes, 1 of 5 does not. "court the" is half English, yet
  // fails on length alone.
  const Case kCases[] = {
      {"Ceci est une phrase en français.", false},
      {"This is the text of the manual.", true},
      {"court the", false},                 // fewer than four words
      {"un deux trois the", true},          // exactly a quarter
      {"un deux trois quatre the", false},  // one in five
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsEnglishLine(Lines(c.line).at(0)), c.english);
  }
}

}  // namespace
}  // namespace tapir::tools
