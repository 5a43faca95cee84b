// The builder's reader, a fold over lines: what each line adds to the stream, and the state it
// carries from one line and one input to the next.
#include "language/text_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.hpp"

namespace tapir::tools {
namespace {

struct Input {
  TextFormat format;
  std::string text;  // UTF-8
};

std::vector<std::u32string> Lines(const std::string& utf8) {
  std::size_t line = 0;
  std::size_t column = 0;
  return DecodeLines(utf8, line, column).value();
}

// The stream of the inputs read one after the other by one reader.
std::string Stream(const ReaderSettings& settings, const std::vector<Input>& inputs) {
  TextReader reader(settings);
  std::u32string stream;
  for (const Input& input : inputs) {
    reader.StartInput(input.format);
    for (std::u32string& line : Lines(input.text)) reader.PushLine(std::move(line), stream);
  }
  return platform::EncodeUtf8(stream);
}

TEST(TextReaderTest, ReducesToLettersAndSingleBlanks) {
  struct Case {
    const char* name;
    ReaderSettings settings;
    std::vector<Input> inputs;
    const char* stream;
  };
  const Case kCases[] = {
      {"kept", {}, {{TextFormat::kPlain, "Don't  STOP, l'uomo!"}}, "don t stop l uomo "},
      {"apostrophe words dropped",
       {.drop_apostrophe_words = true},
       {{TextFormat::kPlain, "Don't  STOP, l’uomo! rock'"}},
       " stop rock "},
      {"extra characters count as letters",
       {.extra = U"'", .drop_apostrophe_words = true},
       {{TextFormat::kPlain, "Don't stop"}},
       "don't stop "},
      {"Cyrillic and Polish letters lower-cased",
       {},
       {{TextFormat::kPlain, "ŁĄKA Ёлка"}},
       "łąka ёлка "},
      {"backspace erases on its line", {}, {{TextFormat::kPlain, "ca'\bt\n\bdog"}}, "cat dog "},
      {"a leading separator is one blank", {}, {{TextFormat::kPlain, "  ...cat"}}, " cat "},
      {"an empty line is a separator", {}, {{TextFormat::kPlain, "\n\ncat\n\n"}}, " cat "},
      {"the inputs are one stream, each end a separator",
       {},
       {{TextFormat::kPlain, "the ca"}, {TextFormat::kPlain, "t"}},
       "the ca t "},
      {"each input in its format",
       {},
       {{TextFormat::kRoff, ".SH NAME\n\\fBcat\\fR \\- show"},
        {TextFormat::kFortunes, "Q: why\n%"}},
       "name cat show why "},
      {"filters in turn: English lines, then technical words and names",
       {.prose_only = true, .drop_english_lines = true, .drop_names = true},
       {{TextFormat::kPlain, "This is the text of the manual.\nvoir ls --all chez Marie.\n"}},
       "voir ls chez "},
      {"a dropped line adds nothing, not even its end",
       {.drop_english_lines = true},
       {{TextFormat::kPlain, "un\nthe and of to\ndeux"}},
       "un deux "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Stream(c.settings, c.inputs), c.stream);
  }
}

TEST(TextReaderTest, AManualPagesOpenBlockEndsWithItsInput) {
  // The first page ends inside unfilled text; what follows in the next input is prose again.
  const std::vector<Input> inputs = {{TextFormat::kRoff, "one\n.nf\nhidden\n"},
                                     {TextFormat::kRoff, "two\n.fi\nthree\n"}};
  EXPECT_EQ(Stream({}, inputs), "one two three ");

  TextReader reader({});
  std::u32string stream;
  reader.StartInput(TextFormat::kRoff);
  reader.PushLine(U".TS", stream);
  EXPECT_EQ(reader.state().roff.block_end, U"TE");
  reader.StartInput(TextFormat::kRoff);
  EXPECT_TRUE(reader.state().roff.block_end.empty());
}

// Read in two parts, the second by a new reader that starts from the state the first ended in,
// the text gives the stream that one reader gives: the state is all that is carried.
TEST(TextReaderTest, AReaderStartedFromAnothersStateGoesOnAsThatOneWould) {
  const ReaderSettings settings{.drop_apostrophe_words = true, .drop_names = true};
  const std::vector<std::u32string> lines = Lines(
      "  ...The first: Don't\n"
      ".TS\n"
      "table;dropped\n"
      ".TE\n"
      "\n"
      "\\fBbold\\fR and ma\bs Marie, ok\n"
      ".de XX\n"
      "body\n"
      "..\n"
      "last!\n");
  std::u32string whole;
  TextReader one(settings);
  one.StartInput(TextFormat::kRoff);
  for (const std::u32string& line : lines) one.PushLine(line, whole);

  for (std::size_t split = 0; split <= lines.size(); ++split) {
    SCOPED_TRACE(split);
    std::u32string stream;
    TextReader first(settings);
    first.StartInput(TextFormat::kRoff);
    for (std::size_t i = 0; i < split; ++i) first.PushLine(lines[i], stream);
    TextReader second(settings, first.state());
    for (std::size_t i = split; i < lines.size(); ++i) second.PushLine(lines[i], stream);
    EXPECT_EQ(platform::EncodeUtf8(stream), platform::EncodeUtf8(whole));
  }
  EXPECT_EQ(platform::EncodeUtf8(whole), " the first bold and ms ok last ");
}

}  // namespace
}  // namespace tapir::tools
