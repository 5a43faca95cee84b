#include "language/language_model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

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

// Pushed in pieces that end anywhere, even inside a run of blanks, the stream gives the table of
// the whole: the windows across each end are counted once, through the carry.
TEST(FourGramCounterTest, CountsEveryWindowOnceWhereverThePiecesEnd) {
  const std::u32string alphabet = U"acht";
  const std::u32string stream = U" that cat  hat,x  chat ";  // ',' and 'x' are blanks here
  const FourGramTable whole = CountFourGrams(stream, alphabet);
  ASSERT_EQ(whole.letters, 14u);
  ASSERT_EQ(whole.windows, 16u);  // 19 positions, each run of blanks one
  for (std::size_t first = 0; first <= stream.size(); ++first) {
    for (std::size_t second = first; second <= stream.size(); ++second) {
      SCOPED_TRACE(std::to_string(first) + ", " + std::to_string(second));
      FourGramCounter counter(alphabet);
      counter.Push(std::u32string_view(stream).substr(0, first));
      counter.Push(std::u32string_view(stream).substr(first, second - first));
      // A counter made with the carry goes on as the first would, into a table of its own.
      FourGramCounter rest(alphabet, counter.carry());
      rest.Push(std::u32string_view(stream).substr(second));
      const FourGramTable head = counter.TakeTable();
      const FourGramTable tail = rest.TakeTable();
      std::vector<std::uint32_t> sum = head.counts;
      for (std::size_t r = 0; r < sum.size(); ++r) sum[r] += tail.counts[r];
      EXPECT_EQ(sum, whole.counts);
      EXPECT_EQ(head.letters + tail.letters, whole.letters);
      EXPECT_EQ(head.windows + tail.windows, whole.windows);
    }
  }
}

TEST(FourGramCounterTest, TheCarryHoldsTheLastThreePositionsAndTheBlank) {
  struct Case {
    std::u32string_view stream;
    std::array<std::uint8_t, 3> context;
    int filled;
    bool after_blank;
  };
  // Positions: the blank 0, a 1, b 2, c 3.
  const Case kCases[] = {
      {U"", {0, 0, 0}, 0, false},      {U"a", {0, 0, 1}, 1, false},
      {U"ab  ", {1, 2, 0}, 3, true},   {U"abc z c", {3, 0, 3}, 3, false},
      {U"  a   ", {0, 1, 0}, 3, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.stream.begin(), c.stream.end()));
    FourGramCounter counter(U"abc");
    counter.Push(c.stream);
    EXPECT_EQ(counter.carry().context, c.context);
    EXPECT_EQ(counter.carry().filled, c.filled);
    EXPECT_EQ(counter.carry().after_blank, c.after_blank);
  }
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
