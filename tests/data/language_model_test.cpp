#include "language/language_model.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>

#include "langdata/generator.hpp"
#include "platform/std_random.hpp"
#include "support/memory_files.hpp"

namespace tapir::tools {
namespace {

std::u32string Repeated(std::u32string_view text, int times) {
  std::u32string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The words of 50 lines that the trainer composes from the table file, with the builder's seed,
// leaving out the first and last word of each line.
std::size_t WordsTheTrainerComposes(const FourGramTable& table, unsigned letters) {
  fakes::MemoryFileService files;
  files.Write("t.gl4", table.Bytes());
  langdata::Alphabet alphabet;
  alphabet.Count = static_cast<std::uint8_t>(letters);
  alphabet.Letters[0].Letter = ' ';
  for (unsigned p = 1; p <= letters; ++p) alphabet.Letters[p].Letter = 'a';
  platform::StdRandom random([] { return std::uint64_t{20240601}; });
  const langdata::ErrorTally errors{};
  langdata::GeneratorState state;
  std::size_t words = 0;
  for (int line = 0; line < 50; ++line) {
    const std::string text =
        langdata::GenerateLine(
            {.files = files, .table_file = "t.gl4", .alphabet = alphabet, .random = random},
            {.length = 80, .errors = errors}, state)
            .text.str();
    std::size_t in_line = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      in_line += text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
    }
    words += in_line >= 2 ? in_line - 2 : 0;
  }
  return words;
}

TEST(ComposedWordShareTest, SharesOfTheTextThatTheTrainerComposesFromTheTable) {
  const std::u32string alphabet = U"aceht";
  // Every context of the text has one continuation: lines of "the cat" once the walk finds it.
  const FourGramTable table = CountFourGrams(Repeated(U"the cat ", 20), alphabet);
  struct Case {
    std::unordered_set<std::u32string> words;
    double low, high;
  };
  const Case kCases[] = {{{U"the", U"cat"}, 1.0, 1.0}, {{U"cat"}, 0.45, 0.55}, {{U"hat"}, 0, 0}};
  for (const Case& c : kCases) {
    std::size_t composed = 0;
    const double share = ComposedWordShare(table, alphabet, c.words, composed);
    EXPECT_GE(share, c.low);
    EXPECT_LE(share, c.high);
    EXPECT_EQ(composed, WordsTheTrainerComposes(table, 5));
    EXPECT_GT(composed, 400u);
  }
}

TEST(ComposedWordShareTest, TableWithoutTextComposesNoWords) {
  const FourGramTable table = CountFourGrams(U"zzz yyy", U"ab");
  std::size_t composed = 1;
  EXPECT_EQ(ComposedWordShare(table, U"ab", {U"ab"}, composed), 0.0);
  EXPECT_EQ(composed, 0u);
}

}  // namespace
}  // namespace tapir::tools
