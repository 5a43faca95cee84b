/*
 * Checks the shipped English alphabet and table against plain facts about English, such as which
 * letters are frequent and what follows a q. The table is read and decoded once for the suite, and
 * the tests share the counts without changing them. Four positions address a record, three of
 * context and then the one that follows, with 0 for the space and 1 to 26 for the letters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "data/shipped_data.hpp"
#include "langdata/alphabet.hpp"
#include "platform/posix/posix_file_service.hpp"

namespace tapir::data_testing {
namespace {

constexpr unsigned kN = 27;  // the 26 letters and the space

// Takes only the space and lower-case letters: 'a' gives 1 and 'z' 26, while an upper-case letter
// would wrap to a number far outside the table.
unsigned Pos(char letter) { return letter == ' ' ? 0 : static_cast<unsigned>(letter - 'a' + 1); }

TEST(EnglishAlphabet, HoldsTheLowerCaseLettersInOrder) {
  platform::PosixFileService files;
  langdata::Alphabet alphabet;
  ASSERT_TRUE(langdata::LoadAlphabet(files, SourceDir() + "/data/eng.alp", alphabet));
  EXPECT_EQ(alphabet.Name, ShortString("English"));
  ASSERT_EQ(alphabet.Count, 26);
  for (unsigned p = 1; p <= 26; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(alphabet.Letters[p].Letter, 'a' + p - 1);
    EXPECT_EQ(alphabet.Letters[p].FirstChar, 'a' + p - 1);
  }
}

class EnglishTable : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so the table sits in static members,
  // which TearDownTestSuite frees.
  static void SetUpTestSuite() {
    bytes_ = new std::string(ReadBytes(SourceDir() + "/data/eng.gl4"));
    counts_ = new std::vector<std::int32_t>(DecodeCounts(*bytes_));
  }
  static void TearDownTestSuite() {
    delete counts_;
    delete bytes_;
  }

  // How often each position follows any context.
  static std::array<std::int64_t, kN> Continuations() {
    std::array<std::int64_t, kN> totals{};
    // The following position varies fastest, so the remainder gives it: record 30 counts toward 30
    // % 27 = 3, the letter c.
    for (std::size_t r = 0; r < counts_->size(); ++r) totals[r % kN] += (*counts_)[r];
    return totals;
  }

  static std::string* bytes_;
  static std::vector<std::int32_t>* counts_;
};

std::string* EnglishTable::bytes_ = nullptr;
std::vector<std::int32_t>* EnglishTable::counts_ = nullptr;

TEST_F(EnglishTable, HoldsNonNegativeCountsForEveryRecord) {
  // The size is checked first because all_of is true for an empty vector.
  ASSERT_EQ(bytes_->size(), TableBytes(kN));
  EXPECT_TRUE(std::all_of(counts_->begin(), counts_->end(), [](std::int32_t c) { return c >= 0; }));
}

TEST_F(EnglishTable, NeverHoldsTwoSpacesInARow) {
  std::int64_t doubled = 0;
  for (unsigned a = 0; a < kN; ++a) {
    for (unsigned b = 0; b < kN; ++b) {
      // The three terms put the two spaces at the start, the middle and the end of the four
      // positions. Three spaces in a row are added twice, which does no harm as only a sum of 0
      // passes.
      doubled += (*counts_)[RecordNumber(kN, 0, 0, a, b)] +
                 (*counts_)[RecordNumber(kN, a, 0, 0, b)] +
                 (*counts_)[RecordNumber(kN, a, b, 0, 0)];
    }
  }
  EXPECT_EQ(doubled, 0);
}

TEST_F(EnglishTable, HasEnglishLetterFrequencies) {
  const auto totals = Continuations();
  const std::int64_t all = std::accumulate(totals.begin(), totals.end(), std::int64_t{0});
  ASSERT_GT(all, 1000000);
  const double space_share = static_cast<double>(totals[0]) / static_cast<double>(all);
  EXPECT_GT(space_share, 0.15);
  EXPECT_LT(space_share, 0.21);

  std::vector<unsigned> by_frequency(26);
  std::iota(by_frequency.begin(), by_frequency.end(), 1u);
  std::sort(by_frequency.begin(), by_frequency.end(),
            [&](unsigned x, unsigned y) { return totals[x] > totals[y]; });
  const std::vector<unsigned> top3(by_frequency.begin(), by_frequency.begin() + 3);
  EXPECT_NE(std::find(top3.begin(), top3.end(), Pos('e')), top3.end());
  EXPECT_NE(std::find(top3.begin(), top3.end(), Pos('t')), top3.end());
  EXPECT_LT(totals[Pos('z')], totals[Pos('e')] / 20);
}

TEST_F(EnglishTable, FollowsQWithU) {
  std::array<std::int64_t, kN> after_q{};
  for (unsigned a = 0; a < kN; ++a) {
    for (unsigned b = 0; b < kN; ++b) {
      for (unsigned x = 0; x < kN; ++x)
        after_q[x] += (*counts_)[RecordNumber(kN, a, b, Pos('q'), x)];
    }
  }
  // A q that ends a word ("iraq", "q:") is a word boundary; among the letters after it, u rules.
  const std::int64_t letters = std::accumulate(after_q.begin() + 1, after_q.end(), std::int64_t{0});
  ASSERT_GT(letters, 500);
  EXPECT_GE(static_cast<double>(after_q[Pos('u')]) / static_cast<double>(letters), 0.9);
  // The search includes the space, so u must also be more frequent than a q that ends a word.
  EXPECT_EQ(std::max_element(after_q.begin(), after_q.end()) - after_q.begin(), Pos('u'));
}

}  // namespace
}  // namespace tapir::data_testing
